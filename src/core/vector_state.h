#pragma once

namespace corvane {

// Qt's hash of keys of 32 bytes and more, on processors with 256-bit AES, returns with the upper
// halves of the vector registers still in use (the Qt of Debian 12). Until something clears them,
// every switch between this program's SSE code and the AVX code of the C library (its maths and
// string functions) costs tens of cycles: a loop of sin, cos and log runs up to thirty times
// slower. Loops of that kind on the event loop's thread clear the state before they start; any
// Qt hashing inside them dirties it again. Does nothing on processors without AVX.
void clearVectorUpperState();

} // namespace corvane
