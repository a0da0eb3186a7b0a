#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane::tacho {

// Supply voltage and ignition.
struct PowerInfo {
    double volts = 0;
    bool ignition = false;

    // From 16-bit values: volts = value 0 / 10, ignition = value 6 above 100. Throws LiveDataError
    // with fewer than 7 values.
    static PowerInfo fromData(const QByteArray &data);
    bool operator==(const PowerInfo &) const = default;
};

// Odometer in km from its 32-bit count of 5 m units; throws LiveDataError with fewer than 4 bytes.
double odometerKm(const QByteArray &data);

// A card is in the slot: byte 0 not 0; none for empty data.
std::optional<bool> cardInSlot(const QByteArray &data);

// A small counter in byte 0 (ten-hour days, reduced rests): none for empty data, 254 or 255.
std::optional<int> countValue(const QByteArray &data);

// The first 16-bit value: none with fewer than 2 bytes. 0xFFFF is kept (callers decide).
std::optional<int> minuteValue(const QByteArray &data);

// Driver 2's driving in this and last week: none for 0xFFFF or fewer than 2 bytes.
std::optional<int> driver2TwoWeekMinutes(const QByteArray &data);

// Driver 1's working state (byte 0, low 3 bits; 0 = rest); none for empty data.
std::optional<int> workingState(const QByteArray &data);

// The vehicle registration: the text after the first byte (a code page marker).
QString plateText(const QByteArray &data);

// A name made of printable fields, surname first, read as "first names surname".
QString decodeDriverName(const QByteArray &bytes);

// The printable bytes (32..126) as text, trimmed.
QString asciiTrim(const QByteArray &bytes);

} // namespace corvane::tacho
