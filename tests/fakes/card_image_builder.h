#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::fakes {

// Makes the driver card images of the tests: blocks of [file id, type, length, data], with an
// identification block (file 0x0520) holding the card number and the holder's names, filler
// blocks up to a given size, and bytes that break the block walk where a test needs them.
class CardImageBuilder {
public:
    CardImageBuilder &cardNumber(const QString &number) { m_number = number; return *this; }
    CardImageBuilder &holder(const QString &surname, const QString &firstNames)
    {
        m_surname = surname;
        m_firstNames = firstNames;
        return *this;
    }
    // Type of the identification block: 0 first generation, 2 second; -1 leaves it out.
    CardImageBuilder &generation(int type) { m_type = type; return *this; }
    // Filler blocks make the whole image exactly `bytes` long (when the rest leaves room).
    CardImageBuilder &size(int bytes) { m_size = bytes; return *this; }
    // Bytes after the last block that do not form one.
    CardImageBuilder &trailing(const QByteArray &bytes) { m_trailing = bytes; return *this; }

    QByteArray build() const;

    // One block.
    static QByteArray block(int file, int type, const QByteArray &data);
    // The data of an identification block: card number at 1..16, surname at 66..100, first names
    // at 102..136 (a code page byte before each name), 143 bytes in all.
    static QByteArray identification(const QString &number, const QString &surname, const QString &firstNames);

private:
    QString m_number = QStringLiteral("BG00000123456789");
    QString m_surname = QStringLiteral("IVANOV");
    QString m_firstNames = QStringLiteral("PETAR GEORGIEV");
    int m_type = 2;
    int m_size = 0;
    QByteArray m_trailing;
};

} // namespace corvane::fakes
