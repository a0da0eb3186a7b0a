/*
 * Turns raw bytes into typed values: voltage and ignition, kilometres, flags, counts, minutes and
 * text. The functions keep no state. Data that is too short makes PowerInfo::fromData and
 * odometerKm throw, while the functions returning an optional give nullopt.
 */
#include "tacho/live_values.h"

#include "tacho/live_data_error.h"
#include "tacho/live_times.h"

#include <QStringList>

#include <algorithm>

namespace corvane::tacho {

namespace {

bool printable(char c) { return quint8(c) >= 32 && quint8(c) <= 126; }

void requireBytes(const QByteArray &data, int needed, const char *what)
{
    if (data.size() < needed)
        throw LiveDataError(LiveDataError::Reason::tooShort,
                            QStringLiteral("%1: %2 B, %3 needed").arg(QLatin1String(what)).arg(data.size()).arg(needed));
}

} // namespace

PowerInfo PowerInfo::fromData(const QByteArray &data)
{
    const QList<int> values = words16(data);
    if (values.size() < 7)
        throw LiveDataError(LiveDataError::Reason::tooShort,
                            QStringLiteral("power: %1 values, 7 needed").arg(values.size()));
    // 241 gives 24.1 V. The threshold is strict: 100 reads as off, 101 as on.
    return PowerInfo{values[0] / 10.0, values[6] > 100};
}

double odometerKm(const QByteArray &data)
{
    requireBytes(data, 4, "odometer");
    // The first byte is the highest. Going through quint8 keeps a negative char from filling the
    // upper bits with ones: 00 01 00 00 is 65536 units, or 327.68 km.
    const quint32 units = quint32(quint8(data[0])) << 24 | quint32(quint8(data[1])) << 16
                          | quint32(quint8(data[2])) << 8 | quint32(quint8(data[3]));
    return double(units) * 5.0 / 1000.0;
}

std::optional<bool> cardInSlot(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    return data[0] != 0;
}

std::optional<int> countValue(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    const int v = quint8(data[0]);
    return v >= 254 ? std::nullopt : std::optional<int>(v);
}

std::optional<int> minuteValue(const QByteArray &data)
{
    const QList<int> values = words16(data.left(2));
    return values.isEmpty() ? std::nullopt : std::optional<int>(values[0]);
}

std::optional<int> driver2TwoWeekMinutes(const QByteArray &data)
{
    const auto v = minuteValue(data);
    // An empty optional is not equal to 0xFFFF, so missing data passes on as nullopt.
    return v == 0xFFFF ? std::nullopt : v;
}

std::optional<int> workingState(const QByteArray &data)
{
    if (data.isEmpty())
        return std::nullopt;
    return quint8(data[0]) & 7;
}

QString plateText(const QByteArray &data) { return asciiTrim(data.mid(1)); }

// Splits at unprintable bytes, not at spaces, and joins the pieces backwards: "AA", 0x00, "BB CC"
// gives "BB CC AA".
QString decodeDriverName(const QByteArray &bytes)
{
    QStringList pieces;
    QString current;
    auto flush = [&] {
        const QString piece = current.trimmed();
        if (!piece.isEmpty())
            pieces.append(piece);
        current.clear();
    };
    for (char c : bytes) {
        if (printable(c))
            current.append(QLatin1Char(c));
        else
            flush();
    }
    // Without this the last piece would be lost when the data ends in a printable byte.
    flush();
    std::reverse(pieces.begin(), pieces.end());
    return pieces.join(QLatin1Char(' '));
}

// Unprintable bytes vanish without a gap, unlike in decodeDriverName: "AB", 0x00, "CD" gives
// "ABCD".
QString asciiTrim(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        if (printable(c))
            text.append(QLatin1Char(c));
    }
    return text.trimmed();
}

} // namespace corvane::tacho
