#pragma once

#include "session_test_kit.h"
#include "test_support.h"

#include <QTimeZone>

namespace corvane::test {

// A signed-in session on the fake server, its clock in Sofia at Friday 7 March 2025, 14:37, and
// helpers that write ban-map answers relative to that moment.
class BansFixture : public SessionFixture {
protected:
    BansFixture()
    {
        sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia"));
        sandbox.clock.setNow(start);
    }

    static QString iso(TimePoint t) { return toDateTime(t).toUTC().toString(Qt::ISODateWithMs); }
    static Json window(TimePoint from, TimePoint to, int offsetMin = 120)
    {
        return Json{{"start", json::str(iso(from))}, {"end", json::str(iso(to))}, {"from", "x"}, {"to", "y"},
                    {"offset_min", offsetMin}};
    }
    static Json ban(const char *country, const char *title, Json windows, const char *area = "country")
    {
        return Json{{"country", country}, {"title", title}, {"area", area}, {"kind", "weekend"},
                    {"rule", "Неделя · над 7,5 т"}, {"windows", std::move(windows)}};
    }
    static Json country(const char *code, const char *name, const char *verified = nullptr)
    {
        Json c{{"country", code}, {"name", name}};
        if (verified)
            c["verified"] = verified;
        return c;
    }
    // Two squares side by side: "AA" at 40..50 N, 0..10 E and "BB" at 40..50 N, 10..20 E.
    static Json outlines()
    {
        return Json::parse(R"({"countries": [{"code": "AA", "polys": [[[40, 0, 40, 10, 50, 10, 50, 0]]]},
                                             {"code": "BB", "polys": [[[40, 10, 40, 20, 50, 20, 50, 10]]]}]})");
    }
    void serve(Json bans, Json countries, std::optional<TimePoint> to = std::nullopt)
    {
        server.on("GET", "/v1/maps/bans/borders", fakes::Reply::json(outlines()));
        Json reply{{"countries", std::move(countries)}, {"bans", std::move(bans)}};
        if (to)
            reply["to"] = json::str(iso(*to));
        server.on("GET", "/v1/maps/bans/map", fakes::Reply::json(reply));
    }
    QString bordersPath() const { return sandbox.dir.filePath(QStringLiteral("ban-borders.json")); }

    // In the app the clock and the date picker's local days both follow the system's zone: here
    // both are Sofia, whatever zone the tests run in.
    ZoneGuard zone{"Europe/Sofia"};

    // 2025-03-07T12:37:00Z: 14:37 in Sofia.
    TimePoint start = fromDateTime(QDateTime(QDate(2025, 3, 7), QTime(12, 37), QTimeZone::utc()));
};

} // namespace corvane::test
