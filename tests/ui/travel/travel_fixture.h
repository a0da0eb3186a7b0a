/*
 * Sets up the travel store for tests: a fixed clock, an owner, a report fetcher that goes through
 * the real client to the fake server, and a borders fetcher that answers from memory. A test
 * shapes a report with report() and withCards(), hands it to serve(), starts a load and then waits
 * with loaded(). The answer has to be in place before the load starts.
 */
#pragma once

#include "report_store_fixture.h"

#include <QTimeZone>

namespace corvane::test {

// The travel store on the fake server, its clock at Thursday 20 March 2025 in UTC, and a report of
// two cards over two countries whose outlines are squares side by side: "AA" at 40..50 N, 0..10 E
// and "BB" at 40..50 N, 10..20 E.
class TravelFixture : public ReportStoreTest {
protected:
    TravelFixture()
    {
        // With the local zone at UTC the times in the report's JSON appear unchanged in the
        // formatted texts: 06:00Z is shown as 06:00.
        sandbox.clock.setLocalZone(QTimeZone::utc());
        sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 20), QTime(10, 0), QTimeZone::utc())));
        travel().setOwner(QStringLiteral("7"));
        // The store passes the query without its question mark: an empty one asks for /my/travel,
        // "card=K2" for /my/travel?card=K2. The lambda holds a plain pointer, so the client must
        // outlive its calls.
        travel().fetcher.set([c = client.get()](QString query) {
            return c->get(query.isEmpty() ? QStringLiteral("/my/travel") : QStringLiteral("/my/travel?") + query);
        });
        // Finishes without a request, so the outlines leave no trace among the requests the server
        // received. It captures nothing, so the coroutine has no captures to outlive.
        travel().bordersFetcher.set([]() -> QCoro::Task<std::optional<Json>> { co_return outlines(); });
    }

    static tacho::Travel &travel() { return tacho::Travel::instance(); }

    static Json outlines()
    {
        // A ring is a flat list of latitude and longitude in turn: 40, 0, 40, 10 are the corners
        // 40 N 0 E and 40 N 10 E.
        return Json::parse(R"({"countries": [{"code": "AA", "polys": [[[40, 0, 40, 10, 50, 10, 50, 0]]]},
                                             {"code": "BB", "polys": [[[40, 10, 40, 20, 50, 20, 50, 10]]]}]})");
    }
    static Json card(const char *key, const char *holder, const char *generation)
    {
        return Json{{"card", key}, {"holder_name", holder}, {"number", "N"}, {"generation", generation}};
    }
    // Three days in AA and BB with points on 14 March; two cards, the first the report's own.
    static Json report()
    {
        // Tests count on these details: days run from newest to oldest, so index 1 is 14 March; AA
        // has 3 days but 2 recorded; BB has no first_at or last_at; 13 March has just "maybe"; and
        // "xyz" is a kind without a name.
        return Json::parse(R"({
          "from": "2024-03-21", "to": "2025-03-20", "home": "AA", "data_from": "2025-03-13", "data_to": "2025-03-15",
          "names": {"AA": "Алфа", "BB": "Бета"},
          "totals": {"days": 3, "km": 1500, "countries": 2, "abroad_days": 2},
          "countries": [
            {"code": "AA", "days": 3, "days_recorded": 2, "km": 900, "first": "2025-03-13", "last": "2025-03-15",
             "first_at": "2025-03-13T06:00:00Z", "last_at": "2025-03-15T18:00:00Z",
             "periods": [{"from": "2025-03-13", "to": "2025-03-15", "days": 3}]},
            {"code": "BB", "days": 1, "days_recorded": 1, "km": 600, "first": "2025-03-14", "last": "2025-03-14"}],
          "trips": [{"from": "2025-03-14T05:00:00Z", "to": "2025-03-14T20:00:00Z", "from_date": "2025-03-14",
                     "to_date": "2025-03-14", "days": 1, "km": 600, "countries": [{"code": "BB", "days": 1, "km": 600}],
                     "abroad": ["BB"]}],
          "months": [{"month": "2025-03", "days": 3, "km": 1500, "countries": [{"code": "AA", "days": 3, "km": 900}]}],
          "days": [
            {"date": "2025-03-15", "countries": ["AA"], "recorded": ["AA"], "km": 300},
            {"date": "2025-03-14", "countries": ["AA", "BB"], "recorded": ["AA", "BB"], "km": 600,
             "km_by_country": [{"code": "AA", "km": 200}, {"code": "BB", "km": 400}]},
            {"date": "2025-03-13", "countries": [], "recorded": [], "maybe": ["AA", "BB"]}],
          "crossings": [{"from": "AA", "to": "BB", "exact": true, "at": "2025-03-14T12:00:00Z", "odometer_km": 1000},
                        {"from": "BB", "to": "AA", "exact": false, "from_at": "2025-03-14T13:00:00Z",
                         "to_at": "2025-03-14T19:00:00Z", "km": 50}],
          "points": [
            {"at": "2025-03-14T06:00:00Z", "kind": "begin", "country": "AA", "lat": 45, "lng": 5},
            {"at": "2025-03-14T12:00:00Z", "kind": "border", "country": "BB", "country_left": "AA", "lat": 45, "lng": 10},
            {"at": "2025-03-14T16:00:00Z", "kind": "xyz", "country": "BB", "lat": 46, "lng": 15, "odometer_km": 1400},
            {"at": "2025-03-15T18:00:00Z", "kind": "end", "country": "AA", "lat": 44, "lng": 4}]
        })");
    }
    // Works on its own copy of the report. The card key K1 is the report's own in both forms, and
    // K2 is added when two is true.
    static Json withCards(Json r, bool two)
    {
        r["card"] = card("K1", "Първа", "gen2v1");
        r["cards"] = two ? Json::array({card("K1", "Първа", "gen2v1"), card("K2", "Втора", "gen1")})
                         : Json::array({card("K1", "Първа", "gen2v1")});
        return r;
    }
    // The client's path /my/travel is served under /v1. Calling this again changes the answer for
    // later loads.
    void serve(Json answer) { server.on("GET", "/v1/my/travel", fakes::Reply::json(std::move(answer))); }
    // Runs the loop until the store has stopped loading.
    bool loaded() const
    {
        // Returns at once when nothing is loading, so call it after the step that starts a load.
        return fakes::FakeServer::waitUntil([] { return !travel().loading(); });
    }
};

} // namespace corvane::test
