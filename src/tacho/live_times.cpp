/*
 * Turns the tachograph's 16-bit minute values into the driver's remaining and accumulated times.
 * Raw bytes become words, words become minutes with -1 for "none", and fixed slots of that list
 * fill the named fields. Where a tachograph gives only single values, standardTimes puts them into
 * lists of the same slot layout and sends them through the same fromValues, so both sources end in
 * equal records.
 */
#include "tacho/live_times.h"

#include "tacho/live_data_error.h"

namespace corvane::tacho {

namespace {

// The highest slot read by either record is 14, so 15 values are the least that can be indexed.
constexpr int minValues = 15;
constexpr int noValue = 0xFFFF;

void requireValues(const QList<int> &values, const char *what)
{
    if (values.size() < minValues)
        throw LiveDataError(LiveDataError::Reason::tooShort,
                            QStringLiteral("%1: %2 minute values, %3 needed")
                                .arg(QLatin1String(what))
                                .arg(values.size())
                                .arg(minValues));
}

// A value of a single-minute identifier: absent or out of 0..0xFFFE gives -1.
int single(const std::optional<int> &v)
{
    return v && *v >= 0 && *v < noValue ? *v : -1;
}

} // namespace

QList<int> words16(const QByteArray &data)
{
    QList<int> values;
    values.reserve(data.size() / 2);
    // High byte first: 0x01 0x0E gives 270. The quint8 casts keep bytes from 0x80 up from turning
    // negative.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        values.append(int(quint8(data[i])) << 8 | int(quint8(data[i + 1])));
    return values;
}

QList<int> minutes(const QList<int> &values)
{
    QList<int> out;
    out.reserve(values.size());
    for (int v : values)
        out.append(v >= noValue || v < 0 ? -1 : v);
    return out;
}

TimesRemaining TimesRemaining::fromValues(const QList<int> &values)
{
    requireValues(values, "remaining times");
    TimesRemaining t;
    t.slotValues = minutes(values);
    // Slots without a named field, such as 1, 4 and 5, stay reachable through slotValues and still
    // count when two records are compared.
    const auto &s = t.slotValues;
    t.drivingToBreak = s[0];
    t.breakMin = s[2];
    t.restLeft = s[3];
    t.dailyDrivingLeft = s[6];
    t.dailyRestIn = s[7];
    t.dailyRestMin = s[8];
    t.weeklyDrivingLeft = s[9];
    t.weeklyRestIn = s[10];
    t.weeklyRestMin = s[11];
    t.compensation1 = s[12];
    t.compensation2 = s[13];
    t.compensation3 = s[14];
    return t;
}

TimesRemaining TimesRemaining::fromData(const QByteArray &data) { return fromValues(words16(data)); }

TimesAccumulated TimesAccumulated::fromValues(const QList<int> &values)
{
    requireValues(values, "accumulated times");
    TimesAccumulated t;
    t.slotValues = minutes(values);
    const auto &s = t.slotValues;
    t.drivingSinceBreak = s[0];
    t.dailyDriving = s[1];
    t.twoWeekDriving = s[2];
    t.weeklyDriving = s[3];
    t.currentRest = s[5];
    // The slots are not in field order here: 10, 9 and 8 follow each other, and 11 is skipped.
    t.workNoBreak = s[10];
    t.weeklyWork = s[9];
    t.workDay = s[8];
    t.workDayLimit = s[12];
    t.weeklyWorkLimit = s[13];
    t.workNoBreakLimit = s[14];
    return t;
}

TimesAccumulated TimesAccumulated::fromData(const QByteArray &data) { return fromValues(words16(data)); }

std::pair<TimesAccumulated, TimesRemaining> standardTimes(std::optional<int> workingState,
                                                          const StandardTimeValues &v)
{
    // Sixteen slots satisfy the length check, and those not set below stay -1, which minutes()
    // passes through unchanged.
    QList<int> remaining(16, -1);
    remaining[0] = single(v.f9ad);
    // The same value fills slot 1 too, though only slot 0 has a named field.
    remaining[1] = single(v.f9ad);
    remaining[12] = single(v.f9c7);
    remaining[13] = single(v.f9c9);
    remaining[14] = single(v.f9cb);

    QList<int> accumulated(16, -1);
    accumulated[0] = single(v.f923);
    accumulated[1] = single(v.f99a);
    accumulated[2] = single(v.f938);
    accumulated[3] = single(v.f99b);
    accumulated[4] = single(v.f925);
    // Rest counts only in state 0. Any other state, or an unknown one, gives 0 minutes rather than
    // "none"; at rest a missing value still gives -1.
    accumulated[5] = workingState == 0 ? single(v.f927) : 0;

    return {TimesAccumulated::fromValues(accumulated), TimesRemaining::fromValues(remaining)};
}

} // namespace corvane::tacho
