#pragma once

#include "tacho/gps_fix.h"
#include "tacho/live_times.h"
#include "tacho/live_values.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <variant>

namespace corvane::tacho {

// The live channel speaks UDS ReadDataByIdentifier and nothing else.
namespace uds {
constexpr std::uint8_t readDataByIdentifier = 0x22;
constexpr std::uint8_t positiveRead = 0x62;
constexpr std::uint8_t negative = 0x7F;
} // namespace uds

// Negative response codes the app tells apart.
namespace nrc {
constexpr int generalReject = 0x10; // also any answer that is neither positive nor a proper refusal
constexpr int serviceNotSupported = 0x11;
constexpr int requestOutOfRange = 0x31;
constexpr int responsePending = 0x78;
} // namespace nrc

// Data identifiers read from the live channel (big-endian data).
namespace did {
constexpr std::uint16_t timesRemaining = 0xFD8D;
constexpr std::uint16_t timesAccumulated = 0xFD8F;
constexpr std::uint16_t power = 0xFD01;
constexpr std::uint16_t odometer = 0xF912;
constexpr std::uint16_t gnss = 0xFE28;
constexpr std::uint16_t card1 = 0xF930;
constexpr std::uint16_t card2 = 0xF933;
constexpr std::uint16_t driver1Name = 0xF931;
constexpr std::uint16_t driver2Name = 0xF932;
constexpr std::uint16_t driver2TwoWeek = 0xF939;
constexpr std::uint16_t vin = 0xF190;
constexpr std::uint16_t registration = 0xF97E;
constexpr std::uint16_t tenHourDaysUsed = 0xF9A0;
constexpr std::uint16_t reducedRestsUsed = 0xF9AB;
constexpr std::uint16_t driver1State = 0xF903;
// Single minute values that stand in for the time lists.
constexpr std::uint16_t f923 = 0xF923;
constexpr std::uint16_t f925 = 0xF925;
constexpr std::uint16_t f927 = 0xF927;
constexpr std::uint16_t f938 = 0xF938;
constexpr std::uint16_t f99a = 0xF99A;
constexpr std::uint16_t f99b = 0xF99B;
constexpr std::uint16_t f9ad = 0xF9AD;
constexpr std::uint16_t f9c7 = 0xF9C7;
constexpr std::uint16_t f9c9 = 0xF9C9;
constexpr std::uint16_t f9cb = 0xF9CB;
} // namespace did

// The data after the echoed identifier of a positive answer.
struct ReadOk {
    QByteArray data;
    bool operator==(const ReadOk &) const = default;
};

// A refusal (or a malformed answer, as general reject).
struct ReadNegative {
    int nrc = 0;
    bool operator==(const ReadNegative &) const = default;
};

using ReadResult = std::variant<ReadOk, ReadNegative>;

// Lower-case hexadecimal without leading zeros ("fd8d", "31").
QString codeText(int code);

// Refuses (LinkError notReadOnly) anything but a ReadDataByIdentifier request.
void assertReadOnly(const QByteArray &request);

// The whole GATT value of a read: packet header [1, 1], then 22 hi lo.
QByteArray buildReadRequest(std::uint16_t did);

ReadResult parseReadResponse(std::uint16_t did, const QByteArray &answer);

// A "response pending" answer: not an answer yet.
bool isPending(const QByteArray &answer);

} // namespace corvane::tacho
