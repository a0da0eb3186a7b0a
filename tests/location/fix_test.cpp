/*
 * Checks the JSON text a Fix is turned into and the UTC time text inside it. The JSON tests
 * compare whole strings, so member order, number form such as 270.0 and the null of an absent
 * value are all fixed by them.
 */
#include "location/fix.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Counts microseconds from the Unix epoch; negative values lie before 1970.
TimePoint at(std::int64_t micros) { return TimePoint(Micros(micros)); }

// 2025-03-12T08:30:00Z
constexpr std::int64_t kBase = 1'741'768'200'000'000;

TEST(Fix, UploadObjectHasTheMembersInOrder)
{
    Fix f{42.6977, 23.3219, 87.5, 270.0, 5.0, FixSource::Tacho, at(kBase)};
    EXPECT_EQ(json::dump(f.toJson()),
              R"({"lat":42.6977,"lng":23.3219,"speed_kmh":87.5,"heading":270.0,"accuracy_m":5.0,)"
              R"("source":"tacho","recorded_at":"2025-03-12T08:30:00.000Z"})");
}

TEST(Fix, AbsentValuesAreSentAsNull)
{
    Fix f{-33.5, 151.25, std::nullopt, std::nullopt, std::nullopt, FixSource::Phone, at(kBase + 123'000)};
    EXPECT_EQ(json::dump(f.toJson()),
              R"({"lat":-33.5,"lng":151.25,"speed_kmh":null,"heading":null,"accuracy_m":null,)"
              R"("source":"phone","recorded_at":"2025-03-12T08:30:00.123Z"})");
}

TEST(Fix, RecordedAtShowsMicrosecondsOnlyWhenThereAreSome)
{
    // Whole milliseconds give three decimals and anything finer gives six: 5,000 becomes .005 and
    // 123,456 becomes .123456. For -1 the second must round down, not towards zero, to land on
    // 23:59:59 of the day before.
    const std::pair<std::int64_t, const char *> cases[] = {
        {kBase, "2025-03-12T08:30:00.000Z"},
        {kBase + 1, "2025-03-12T08:30:00.000001Z"},
        {kBase + 123'456, "2025-03-12T08:30:00.123456Z"},
        {kBase + 999'999, "2025-03-12T08:30:00.999999Z"},
        {kBase + 5'000, "2025-03-12T08:30:00.005Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
    };
    for (const auto &[micros, text] : cases)
        EXPECT_EQ(writeUtcMicros(at(micros)), QString::fromLatin1(text)) << micros;
}

} // namespace
