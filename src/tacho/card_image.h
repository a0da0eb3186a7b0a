#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane::tacho {

// A downloaded driver card image: a sequence of blocks, each a 2-byte file identifier, a 1-byte
// type (0 = first-generation data, 2 = second-generation data, others signatures), a 2-byte
// big-endian length and that many bytes. Reads the holder and the card number from the
// identification block; any bytes give a value, nothing is read past the end.
class CardImage {
public:
    static constexpr int identificationFile = 0x0520;

    explicit CardImage(QByteArray bytes);

    const QByteArray &bytes() const { return m_bytes; }
    std::optional<QString> cardNumber() const;
    std::optional<QString> holderName() const;
    // The blocks end exactly at the end of the image and one of them is the identification.
    bool looksValid() const;

private:
    // The identification block's data: the first second-generation one, else the last first-generation one.
    std::optional<QByteArray> identification() const;

    QByteArray m_bytes;
};

} // namespace corvane::tacho
