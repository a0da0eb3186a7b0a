#include "card_image_builder.h"

#include <algorithm>

namespace corvane::fakes {

namespace {

// Latin-1 text padded with blanks to `width`; other characters become bytes of their UTF-8 form.
QByteArray padded(const QString &text, int width)
{
    QByteArray b = text.toUtf8().left(width);
    return b.leftJustified(width, ' ');
}

} // namespace

QByteArray CardImageBuilder::block(int file, int type, const QByteArray &data)
{
    QByteArray b;
    b.append(char((file >> 8) & 0xFF));
    b.append(char(file & 0xFF));
    b.append(char(type));
    b.append(char((data.size() >> 8) & 0xFF));
    b.append(char(data.size() & 0xFF));
    b.append(data);
    return b;
}

QByteArray CardImageBuilder::identification(const QString &number, const QString &surname, const QString &firstNames)
{
    QByteArray data;
    data.append('\x11');                 // issuing member state
    data.append(padded(number, 16));     // 1..16
    data.append(QByteArray(65 - 17, '\x00')); // issuing authority and dates
    data.append('\x01');                 // code page
    data.append(padded(surname, 35));    // 66..100
    data.append('\x01');
    data.append(padded(firstNames, 35)); // 102..136
    data.append(QByteArray(143 - 137, '\x00')); // birth date, language
    return data;
}

QByteArray CardImageBuilder::build() const
{
    QByteArray image = block(0x0002, 0, QByteArray(25, '\x01')); // card chip information
    if (m_type >= 0)
        image.append(block(0x0520, m_type, identification(m_number, m_surname, m_firstNames)));
    int file = 0x0501;
    int fill = 0;
    while (m_size - image.size() >= 5) {
        int remaining = int(m_size - image.size());
        int length = std::min(remaining - 5, 4000);
        if (const int left = remaining - 5 - length; left > 0 && left < 5)
            length -= 5; // leave room for a whole block after this one
        QByteArray data(length, '\0');
        for (int i = 0; i < length; ++i)
            data[i] = char((fill++ * 37 + 11) & 0xFF);
        image.append(block(file++, 0, data));
    }
    return image + m_trailing;
}

} // namespace corvane::fakes
