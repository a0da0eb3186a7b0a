#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace corvane::tacho {

// The tachograph's GNSS position, read from its text record of NMEA-like sentences.
struct GpsFix {
    bool valid = false;
    QString text; // the record as printable text
    std::optional<double> lat; // degrees, south negative
    std::optional<double> lng; // degrees, west negative
    std::optional<double> speedKmh;
    std::optional<double> courseDeg;
    std::optional<double> hdop;
    std::optional<QDateTime> time; // UTC
    std::optional<int> satellites;

    // Never fails on a missing or short sentence (an invalid fix); throws LiveDataError when the
    // time or date holds characters that are not digits.
    static GpsFix parse(const QByteArray &bytes);
};

} // namespace corvane::tacho
