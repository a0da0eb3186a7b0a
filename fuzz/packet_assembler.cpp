// A stream of packets of one channel joined back into messages.
#include "fuzz_support.h"

#include "tacho/vu_protocol.h"

#include <cstdlib>

using namespace corvane;

// The input: packets, each headed by its one-byte length; a zero length resets the assembler.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    tacho::PacketAssembler assembler;
    while (!in.atEnd()) {
        const QByteArray packet = in.piece();
        if (packet.isEmpty()) {
            assembler.reset();
            continue;
        }
        // A message holds only payload the packets brought.
        if (const auto message = assembler.add(packet); message && message->size() > qsizetype(size))
            std::abort();
        tacho::hex(packet);
    }
    return 0;
}
