/*
 * Checks the reading and writing of ISO 8601 times. The reader accepts several loose spellings and
 * takes a zone for texts that name no offset; the writers give milliseconds, either in UTC or as
 * local time without an offset.
 */
#include "test_support.h"
#include "core/iso_time.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(IsoTime, ParsesTheLenientForms)
{
    const QTimeZone sofia("Europe/Sofia");
    struct Case {
        const char *text;
        const char *utc; // expected instant in UTC with ms, or nullptr for a refusal
    };
    // The Sofia zone applies only where the text has no offset: 08:30 there is 06:30 in UTC. An
    // explicit offset is subtracted, so 08:30 at -0130 becomes 10:00. Fractions are padded or cut
    // to three digits, a comma works like a point, and impossible dates, hours and offsets are
    // refused rather than carried over.
    const Case cases[] = {
        {"2025-03-12", "2025-03-11T22:00:00.000Z"}, // a date alone is local midnight
        {"2025-03-12T08:30", "2025-03-12T06:30:00.000Z"},
        {"2025-03-12T08:30:00", "2025-03-12T06:30:00.000Z"},
        {"2025-03-12T08:30:00Z", "2025-03-12T08:30:00.000Z"},
        {"2025-03-12t08:30:00z", "2025-03-12T08:30:00.000Z"},
        {"2025-03-12 08:30:00Z", "2025-03-12T08:30:00.000Z"},
        {"2025-03-12T08:30:00+02:00", "2025-03-12T06:30:00.000Z"},
        {"2025-03-12T08:30:00-0130", "2025-03-12T10:00:00.000Z"},
        {"2025-03-12T08:30:00+05", "2025-03-12T03:30:00.000Z"},
        {"2025-03-12T08:30:00.1Z", "2025-03-12T08:30:00.100Z"},
        {"2025-03-12T08:30:00.12Z", "2025-03-12T08:30:00.120Z"},
        {"2025-03-12T08:30:00.123Z", "2025-03-12T08:30:00.123Z"},
        {"2025-03-12T08:30:00.123456Z", "2025-03-12T08:30:00.123Z"},
        {"2025-03-12T08:30:00.123456789Z", "2025-03-12T08:30:00.123Z"},
        {"2025-03-12T08:30:00,5+02:00", "2025-03-12T06:30:00.500Z"},
        {"2025-02-30", nullptr},
        {"2025-03-12T25:00:00Z", nullptr},
        {"12.03.2025", nullptr},
        {"", nullptr},
        {"2025-03-12T08:30:00+24:00", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = iso::parse(QString::fromUtf8(c.text), sofia);
        if (!c.utc) {
            EXPECT_FALSE(t.has_value());
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(iso::writeUtc(*t), QString::fromUtf8(c.utc));
    }
}

TEST(IsoTime, WriterRoundTrips)
{
    // Seven milliseconds must be written as .007; without the padding they would read back as 700.
    const QDateTime t(QDate(2025, 3, 12), QTime(8, 30, 0, 7), QTimeZone::utc());
    const QString text = iso::writeUtc(t);
    EXPECT_EQ(text, "2025-03-12T08:30:00.007Z");
    EXPECT_EQ(iso::parse(text), t);

    // Summer time puts Sofia three hours ahead, hence 20:59:59 in UTC.
    const QDateTime local(QDate(2025, 7, 1), QTime(23, 59, 59, 999), QTimeZone("Europe/Sofia"));
    EXPECT_EQ(iso::writeLocal(local), "2025-07-01T23:59:59.999");
    EXPECT_EQ(iso::writeUtc(local), "2025-07-01T20:59:59.999Z");
    // The local form carries no offset, so only the same zone brings back the same instant.
    EXPECT_EQ(iso::parse(iso::writeLocal(local), QTimeZone("Europe/Sofia"))->toMSecsSinceEpoch(),
              local.toMSecsSinceEpoch());
}
