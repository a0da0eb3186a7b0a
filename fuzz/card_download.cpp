// The card download's bytes from the unit: frames, the sub-messages of the long answer, and the
// card image they build.
#include "fuzz_support.h"

#include "tacho/card_image.h"
#include "tacho/vu_protocol.h"

#include <cstdlib>

using namespace corvane;

// The input: pieces headed by their one-byte length. Each piece is read as a frame; the data of a
// good frame goes on as a sub-message, and the image collected so far is read as a card.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Cursor in(fuzz::bytes(data, size));
    tacho::VuSubMessages parts;
    while (!in.atEnd()) {
        const QByteArray piece = in.piece();
        QByteArray frameData;
        try {
            frameData = tacho::parseVuFrame(piece);
        } catch (const tacho::VuError &) {
            frameData = piece; // a sub-message need not come in a good frame here
        }
        if (frameData.size() > piece.size())
            std::abort(); // a frame's data comes only from the frame
        try {
            if (parts.add(frameData) == tacho::VuSubMessages::Step::last)
                break;
        } catch (const tacho::VuError &) {
            break;
        }
    }
    if (parts.image().size() > qsizetype(size))
        std::abort(); // the image holds only bytes the input brought
    const tacho::CardImage card(parts.image());
    card.cardNumber();
    card.holderName();
    card.looksValid();
    return 0;
}
