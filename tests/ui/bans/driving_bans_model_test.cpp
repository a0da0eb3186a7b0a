// The ban map page's view-model on the fake server and the fake clock (Europe/Sofia).
#include "bans_fixture.h"

#include "ui/bans/driving_bans_model.h"

using namespace corvane;
using namespace corvane::ui::bans;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// Replies have to be set before `open()`, because opening the page already makes the first load.
// The clock starts at 14:37 on Friday 7 March 2025, and the expected texts are worked out from
// that.
class BanMapPage : public test::BansFixture {
protected:
    BanMapPage() { startReady(); }
    std::unique_ptr<DrivingBansViewModel> open()
    {
        auto model = std::make_unique<DrivingBansViewModel>(*session, sandbox.clock,
                                                            nav::BanBordersFile(bordersPath(), sandbox.clock));
        settle(*model);
        return model;
    }
    // Returns at once when nothing is loading, so it can also follow an action that is expected to
    // need no load. It uses EXPECT, so after a timeout the test goes on with whatever the model
    // holds.
    static void settle(DrivingBansViewModel &model)
    {
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !model.loading(); }));
    }
    static QStringList rowCodes(const DrivingBansViewModel &model)
    {
        QStringList codes;
        for (const QVariant &row : model.rows())
            codes << row.toMap().value("code").toString();
        return codes;
    }
    // An unknown code gives an empty map, so the comparison that follows fails on an empty value.
    static QVariantMap row(const DrivingBansViewModel &model, const QString &code)
    {
        for (const QVariant &r : model.rows())
            if (r.toMap().value("code") == code)
                return r.toMap();
        return {};
    }
    // The raw query of each map request in the order received. Its size is how the tests count
    // loads; requests for the borders are not in it.
    std::vector<QString> mapQueries() const
    {
        std::vector<QString> out;
        for (const auto &r : server.requestsTo("GET", "/v1/maps/bans/map"))
            out.push_back(QString::fromUtf8(r.query));
        return out;
    }
};

} // namespace

TEST_F(BanMapPage, NowModeFollowsTheClockUntilTheSliderPicksAnHour)
{
    serve(Json::array(), Json::array());
    auto model = open();
    EXPECT_EQ(model->headerText(), "СЕГА · 14:37");
    EXPECT_EQ(model->clockText(), "14:37");
    EXPECT_EQ(model->sliderValue(), 14);
    EXPECT_TRUE(model->nothingNow());
    // Choosing an hour leaves "now" mode and drops the minutes: 14:37 plus 1 h 23 min is 16:00 on
    // the same day.
    model->setHour(16);
    EXPECT_EQ(model->headerText(), "ДНЕС · 16:00");
    EXPECT_FALSE(model->nowMode());
    EXPECT_TRUE(model->dayChips()[0].toMap().value("selected").toBool());
    EXPECT_EQ(model->at(), start + 1h + 23min);
    // Chips count from today as 0, so 2 is Sunday 9 March; the hour chosen before is kept.
    model->chooseDay(2);
    EXPECT_EQ(model->headerText(), "НЕД 9.03 · 16:00");
    EXPECT_EQ(mapQueries().size(), 1u); // the period holds all 8 days
}

TEST_F(BanMapPage, ColoursTextsAndOrderOfTheCountries)
{
    const Json bans = Json::array({
        ban("DE", "Неделна", Json::array({window(start + 2h, start + 10h)})),           // soon
        ban("AT", "Нощна", Json::array({window(start + 4h, start + 10h)})),             // later: not listed
        ban("FR", "Уикенд", Json::array({window(start - 1h, start + 40h)})),            // in force to "to"
        ban("IT", "Празник", Json::array({window(start - 1h, start + 9h + 23min)})),    // until 24:00
        ban("PL", "Лятна", Json::array(), "regions"),                                    // regional only
        ban("SI", "Магистрали", Json::array({window(start - 1h, start + 1h)}), "roads"), // partly
    });
    // Poland has no windows of its own. Its row, its end time of 15:37 and its "in some areas"
    // note can only come from this regional window.
    Json pl = bans[4];
    Json regional = window(start - 1h, start + 1h);
    regional["regions"] = Json::array({"Поморско"});
    pl["regional_windows"] = Json::array({regional});
    // The road has a line to draw, so the empty `roads()` below shows that a regional window alone
    // does not bring roads onto the map.
    pl["roads"] = Json::array({Json{{"ref", "S7"}, {"lines", Json::array({Json::array({54.0, 18.0, 54.5, 18.5})})}}});
    Json all = bans;
    all[4] = pl;
    // The rows are ordered by these names and not by code: "Италия" comes before "Франция"
    // although FR sorts before IT. The period ends at `start + 40h`, exactly where the French
    // window ends, which is why that ban reads as permanent.
    serve(all,
          Json::array({country("DE", "Германия"), country("AT", "Австрия"), country("FR", "Франция"),
                       country("IT", "Италия"), country("PL", "Полша"), country("SI", "Словения")}),
          start + 40h);
    auto model = open();

    // Whole countries by name, then partly, then soon; a ban four hours ahead is not listed.
    EXPECT_EQ(rowCodes(*model), (QStringList{"IT", "FR", "PL", "SI", "DE"}));
    // 14:37 plus two hours.
    EXPECT_EQ(row(*model, "DE").value("subtitle").toString(), "Неделна · Започва в 16:37");
    EXPECT_EQ(row(*model, "DE").value("color").value<QColor>(), QColor::fromRgba(0xFFFDD835));
    EXPECT_EQ(row(*model, "FR").value("subtitle").toString(), "Уикенд · В сила постоянно");
    // The window ends at midnight, 9 h 23 min after 14:37, and is written as 24:00 of the day that
    // ends.
    EXPECT_EQ(row(*model, "IT").value("subtitle").toString(), "Празник · В сила до 24:00");
    EXPECT_EQ(row(*model, "PL").value("subtitle").toString(), "Лятна · В сила до 15:37 (в някои области)");
    EXPECT_EQ(row(*model, "PL").value("color").value<QColor>(), QColor::fromRgba(0xFFFB8C00));
    // Roads are drawn only for a ban in force by its own windows.
    EXPECT_TRUE(model->roads().isEmpty());

    model->pick("DE");
    ASSERT_EQ(model->cards().size(), 1);
    EXPECT_EQ(model->cards()[0].toMap().value("tone").toString(), "soon");
    // Austria is missing from the rows because its ban is four hours away, yet picking it still
    // gives a card, in the plain tone.
    model->pick("AT");
    EXPECT_EQ(model->cards()[0].toMap().value("tone").toString(), "plain");
    EXPECT_EQ(model->cards()[0].toMap().value("status").toString(), "Започва в 18:37");
}

TEST_F(BanMapPage, SelectedCountryShowsItsCheckedDateOrWhyThereAreNoCards)
{
    // The German ban has no windows but still counts as a ban, so no message replaces the cards.
    // The Netherlands is known without bans, and CH is not among the countries at all; the two get
    // different messages.
    serve(Json::array({ban("DE", "Неделна", Json::array())}),
          Json::array({country("DE", "Германия", "2025-05-30"), country("NL", "Нидерландия", "30 май")}));
    auto model = open();
    model->pick("DE");
    EXPECT_EQ(model->selectedName(), "Германия");
    EXPECT_EQ(model->selectedVerified(), "Проверени: 30.05.2025");
    EXPECT_EQ(model->countryMessage(), "");
    model->pick("NL");
    // The text is not an ISO date, so it is shown as received instead of being rewritten like
    // 2025-05-30 above.
    EXPECT_EQ(model->selectedVerified(), "Проверени: 30 май");
    EXPECT_EQ(model->countryMessage(), "Няма забрани за твоя камион.");
    model->pick("CH");
    // With no country entry to take a name from, the code stands in for it.
    EXPECT_EQ(model->selectedName(), "CH");
    EXPECT_EQ(model->countryMessage(), "Няма данни за забрани в тази държава.");

    // A tap on the map: a country, the same country again, then the sea.
    model->tapMap(45, 5);
    EXPECT_EQ(model->selected(), "AA");
    model->tapMap(45, 5);
    EXPECT_EQ(model->selected(), "");
    // The second tap left nothing selected, so another place is tapped first; the tap at (30, 5)
    // must then end with no selection.
    model->tapMap(45, 15);
    model->tapMap(30, 5);
    EXPECT_EQ(model->selected(), "");
}

TEST_F(BanMapPage, NowReloadsOnlyWhenAnotherPeriodWasShown)
{
    serve(Json::array(), Json::array());
    auto model = open();
    // Day 3 is 10 March, inside the eight days from 7 March already loaded, so neither this nor
    // the return to now sends a request.
    model->chooseDay(3);
    model->chooseNow();
    settle(*model);
    EXPECT_EQ(mapQueries().size(), 1u);

    // 16 April is 40 days after 7 March and outside the loaded period, so a new one is asked for,
    // starting at the picked day.
    model->pickDate(QDateTime(QDate(2025, 4, 16), QTime(0, 0), QTimeZone("Europe/Sofia")));
    settle(*model);
    ASSERT_EQ(mapQueries().size(), 2u);
    EXPECT_EQ(mapQueries()[1], "date=2025-04-16&days=8");
    // Forty days ahead: weekday and date on every chip, the first chosen.
    EXPECT_EQ(model->dayChips()[0].toMap().value("label").toString(), "ср 16.04");
    // Chip 6 is 16 + 6 = 22 April: seven chips over a period of eight days.
    EXPECT_EQ(model->dayChips()[6].toMap().value("label").toString(), "вт 22.04");
    EXPECT_TRUE(model->dayChips()[0].toMap().value("selected").toBool());
    // The hour of 14:37 is carried over to the picked day without its minutes.
    EXPECT_EQ(model->headerText(), "СР 16.04 · 14:00");

    // The period held now runs from 16 April and lacks today, so this time going back to now has
    // to load.
    model->chooseNow();
    settle(*model);
    ASSERT_EQ(mapQueries().size(), 3u);
    EXPECT_EQ(mapQueries()[2], "date=2025-03-07&days=8");
}

TEST_F(BanMapPage, DayChipsCountCalendarDaysOverTheSpringChange)
{
    // Saturday 29 March 2025, the day before summer time.
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 29), QTime(10, 0), QTimeZone("Europe/Sofia"))));
    serve(Json::array(), Json::array());
    auto model = open();
    QStringList labels;
    for (const QVariant &chip : model->dayChips())
        labels << chip.toMap().value("label").toString();
    // Sunday 30 March has only 23 hours in Sofia, yet each chip is one date after the last, across
    // the end of the month too.
    EXPECT_EQ(labels, (QStringList{"Днес", "Утре", "пон 31.03", "вт 1.04", "ср 2.04", "чет 3.04", "пет 4.04"}));
    // With the clock in March 2025, the picker ends on the last day of the following year.
    EXPECT_EQ(model->pickerLast().date(), QDate(2026, 12, 31));
}

TEST_F(BanMapPage, TheErrorPageShowsOnlyWhileNoBanIsHeld)
{
    // The borders are answered normally so that only the map request fails.
    server.on("GET", "/v1/maps/bans/borders", Reply::json(outlines()));
    server.on("GET", "/v1/maps/bans/map", Reply::json(Json{{"message", "Сървърът спи"}}, 503));
    auto model = open();
    EXPECT_TRUE(model->showErrorPage());
    // The message in the body of the 503 reply is what the page shows.
    EXPECT_EQ(model->errorText(), "Сървърът спи");

    serve(Json::array({ban("DE", "Неделна", Json::array())}), Json::array({country("DE", "Германия")}));
    // The page loads again with the new replies; success clears the error text as well as the
    // error page.
    model->load();
    settle(*model);
    EXPECT_FALSE(model->showErrorPage());
    EXPECT_EQ(model->errorText(), "");

    // A reply of the wrong shape later: the old bans stay, no error page.
    server.on("GET", "/v1/maps/bans/map", Reply::json(Json{{"bans", Json::array({Json{{"title", 1}}})}}));
    model->load();
    settle(*model);
    // A reply that cannot be read brings no message of its own, so the general text is used.
    EXPECT_EQ(model->errorText(), "Няма връзка със сървъра");
    // An error text alone is not enough for the error page: the German ban from the load before is
    // still held.
    EXPECT_FALSE(model->showErrorPage());
    EXPECT_EQ(model->countryBans("DE").size(), 1u);
}

TEST_F(BanMapPage, AnAnswerForAPeriodNoLongerShownIsDropped)
{
    serve(Json::array(), Json::array());
    auto model = open();
    // The load for 16 April is slow; meanwhile "now" goes back to today's period.
    server.on("GET", "/v1/maps/bans/map", [this](const fakes::RecordedRequest &r) {
        // Both loads go to the same path, so the handler tells them apart by the first day in the
        // query and delays only the April one.
        if (r.query.startsWith("date=2025-04-16"))
            return Reply::json(Json{{"countries", Json::array({country("DE", "Германия")})},
                                    {"bans", Json::array({ban("DE", "Късна", Json::array())})}})
                .after(5s);
        return Reply::json(Json{{"countries", Json::array()}, {"bans", Json::array()}});
    });
    model->pickDate(QDateTime(QDate(2025, 4, 16), QTime(0, 0), QTimeZone("Europe/Sofia")));
    // The borders and the first map load are two requests, and April is the third. Waiting for it
    // makes sure the slow load is under way before `chooseNow()` overtakes it.
    ASSERT_TRUE(server.waitForRequests(3));
    model->chooseNow();
    ASSERT_TRUE(server.waitForRequests(4));
    ASSERT_TRUE(loopbackCaughtUp()); // today's answer arrives first
    QCoreApplication::processEvents();
    // Today's answer is in, but the April request is still open, and `loading()` stays true until
    // that has ended too.
    EXPECT_TRUE(model->loading());
    sandbox.clock.advance(5s);
    settle(*model);
    // The late reply carried a German ban; if it were taken, the ban would appear here under
    // today's period.
    EXPECT_TRUE(model->countryBans("DE").empty());
    EXPECT_TRUE(model->rows().isEmpty());
}

TEST_F(BanMapPage, TheMinuteTimerRebuildsWithoutLoading)
{
    serve(Json::array(), Json::array());
    auto model = open();
    int updates = 0;
    QObject::connect(model.get(), &DrivingBansViewModel::updated, [&] { ++updates; });
    // One tick: the page is rebuilt once and the clock text goes from 14:37 to 14:38.
    sandbox.clock.advance(60s);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(model->clockText(), "14:38");
    model->setHour(9);
    // `setHour()` may emit an update itself, so the count restarts. With a fixed hour shown, the
    // next tick has nothing to rebuild.
    updates = 0;
    sandbox.clock.advance(60s);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(mapQueries().size(), 1u);
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/bans/borders").size(), 1u);
}

TEST_F(BanMapPage, AtMidnightTodayAndItsChipMoveToTheNewDayWhileADayChosenStays)
{
    // The page is open on Friday 7 March 2025 at 23:58, where the driver chooses; the clock passes
    // midnight to 00:05, where the driver sets the hour to 10.
    serve(Json::array(), Json::array());
    // `choose` runs at 23:58; the other fields are what the page must show after midnight, once
    // the hour is set to 10.
    struct Case {
        const char *name;
        std::function<void(DrivingBansViewModel &, const QTimeZone &)> choose;
        const char *header;
        QDate shown; // the day of the moment shown
        QStringList chips; // the first four
        int selectedChip;
        QStringList periods; // the first days of the periods loaded
    };
    // Two chip rows for the same new day. After a reload the row begins at Saturday 8 March; if
    // Friday's period is kept, Friday becomes a plain dated chip and "Днес" moves to the second
    // place.
    const QStringList fromSaturday{"Днес", "Утре", "пон 10.03", "вт 11.03"};
    const QStringList fromFriday{"пет 7.03", "Днес", "Утре", "пон 10.03"};
    // "Now" and today's chip follow today and load again from 8 March. Tomorrow's chip stays on 8
    // March, which merely becomes today, still within the period from 7 March. A picked date
    // starts a period of its own even when the loaded one covers it: 12 March lies within 7 to 14
    // March and is loaded all the same.
    const Case cases[] = {
        {"now", [](auto &, auto &) {}, "ДНЕС · 10:00", QDate(2025, 3, 8), fromSaturday, 0,
         {"2025-03-07", "2025-03-08"}},
        {"the chip of today", [](auto &m, auto &) { m.chooseDay(0); }, "ДНЕС · 10:00", QDate(2025, 3, 8),
         fromSaturday, 0, {"2025-03-07", "2025-03-08"}},
        {"the chip of tomorrow", [](auto &m, auto &) { m.chooseDay(1); }, "ДНЕС · 10:00", QDate(2025, 3, 8),
         fromFriday, 1, {"2025-03-07"}},
        {"a weekday's chip", [](auto &m, auto &) { m.chooseDay(3); }, "ПОН 10.03 · 10:00", QDate(2025, 3, 10),
         fromFriday, 3, {"2025-03-07"}},
        {"a date picked", [](auto &m, auto &zone) { m.pickDate(QDateTime(QDate(2025, 3, 12), QTime(0, 0), zone)); },
         "СР 12.03 · 10:00", QDate(2025, 3, 12), {"ср 12.03", "чет 13.03", "пет 14.03", "съб 15.03"}, 0,
         {"2025-03-07", "2025-03-12"}},
    };
    for (const char *zoneName : {"Europe/Sofia", "UTC"}) {
        const QTimeZone zone(zoneName);
        // Midnight has to come at 00:00 of the zone under test, so the zone is set before the
        // clock is placed and the page opened.
        sandbox.clock.setLocalZone(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zoneName) + ", " + c.name);
            // Puts the clock back before midnight, as the case before left it at 00:05 on the 8th.
            sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 7), QTime(23, 58), zone)));
            // Requests of earlier cases would otherwise be counted among this case's periods.
            server.clearRequests();
            auto model = open();
            c.choose(*model, zone);
            settle(*model);
            sandbox.clock.advance(2min); // midnight
            // A reload caused by midnight has to finish before the clock moves on and the hour is
            // set.
            settle(*model);
            sandbox.clock.advance(5min);
            // Also takes the first case out of "now" mode, so all five headers name a day and
            // 10:00.
            model->setHour(10);

            const auto day = [&](const QDateTime &t) { return t.toTimeZone(zone).toString("dd.MM.yyyy"); };
            EXPECT_EQ(model->headerText(), QString::fromUtf8(c.header));
            EXPECT_EQ(toDateTime(model->at()).toTimeZone(zone).toString("dd.MM.yyyy HH:mm"),
                      c.shown.toString("dd.MM.yyyy") + " 10:00");
            QStringList labels;
            int selected = -1;
            for (const QVariant &chip : model->dayChips()) {
                if (chip.toMap().value("selected").toBool())
                    selected = int(labels.size());
                labels << chip.toMap().value("label").toString();
            }
            EXPECT_EQ(labels.mid(0, 4), c.chips);
            EXPECT_EQ(selected, c.selectedChip);
            EXPECT_EQ(day(model->pickerFirst()), "08.03.2025") << "no day before today";
            EXPECT_EQ(day(model->pickerDate()), c.shown.toString("dd.MM.yyyy"));
            QStringList periods;
            // Cuts the first day out of the query: "date=2025-03-07&days=8" becomes
            // "date=2025-03-07", then "2025-03-07".
            for (const QString &query : mapQueries())
                periods << query.section(QLatin1Char('&'), 0, 0).section(QLatin1Char('='), 1);
            EXPECT_EQ(periods, c.periods);
        }
    }
}

TEST_F(BanMapPage, TodayTurnsAtEachMidnightAlsoOverTheDaysTheClocksChange)
{
    // Open from Saturday noon to Monday: the Sunday between lasts 25 hours in autumn and 23 in
    // spring where the clocks change, 24 in UTC.
    serve(Json::array(), Json::array());
    for (const char *zoneName : {"Europe/Sofia", "UTC"}) {
        const QTimeZone zone(zoneName);
        sandbox.clock.setLocalZone(zone);
        for (const QDate saturday : {QDate(2025, 10, 25), QDate(2025, 3, 29)}) {
            SCOPED_TRACE(std::string(zoneName) + ", " + saturday.toString(Qt::ISODate).toStdString());
            sandbox.clock.setNow(fromDateTime(QDateTime(saturday, QTime(12, 0), zone)));
            server.clearRequests();
            auto model = open();
            for (int day = 1; day <= 2; ++day) {
                // Midnight is worked out from the calendar date in the zone, not by adding 24
                // hours: in Sofia, Sunday 26 October 2025 lasts 25 hours and Sunday 30 March 23.
                const TimePoint midnight = fromDateTime(QDateTime(saturday.addDays(day), QTime(0, 0), zone));
                // Stops one millisecond short, where the day before must still be today; the next
                // step of 1 ms must turn it. Together they catch a turn that is early or late.
                sandbox.clock.advance(midnight - sandbox.clock.now() - 1ms);
                EXPECT_EQ(model->pickerFirst().toTimeZone(zone).date().toString(Qt::ISODate),
                          saturday.addDays(day - 1).toString(Qt::ISODate));
                sandbox.clock.advance(1ms);
                EXPECT_EQ(model->pickerFirst().toTimeZone(zone).date().toString(Qt::ISODate),
                          saturday.addDays(day).toString(Qt::ISODate));
                EXPECT_EQ(model->headerText(), "СЕГА · 00:00");
                // The new day's load has to end before the next jump, so that each midnight adds
                // one request.
                settle(*model);
            }
            // Saturday's load on opening, then one for Sunday and one for Monday.
            EXPECT_EQ(mapQueries().size(), 3u) << "the period from each new day";
            EXPECT_EQ(mapQueries().back(), "date=" + saturday.addDays(2).toString(Qt::ISODate) + "&days=8");
        }
    }
}
