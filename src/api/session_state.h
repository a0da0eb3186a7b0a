#pragma once

#include <QString>

namespace corvane {

// Which root page the session asks for.
//
//   starting  -> needLogin  no refresh token stored; SignedOut during start
//   starting  -> needPin    PIN not known on this device; PinRequired; any other failure during start
//   starting  -> ready      "/me" answered (then needPin when a load that follows fails)
//   needLogin -> ready      login or registration succeeded
//   needPin   -> ready      unlock succeeded
//   needPin   -> needLogin  unlock met SignedOut; logout
//   ready     -> needPin    lock: PinRequired in a guarded call or in changePin, long absence, the user's own lock
//   ready     -> needLogin  SignedOut in a guarded call or in changePin; logout
enum class SessionState { starting, needLogin, needPin, ready };

QString toString(SessionState state);

} // namespace corvane
