#include "navigation_fixture.h"

#include "ui/navigation/nav_cards_model.h"
#include "ui/navigation/traffic_cards.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::navcards;

namespace {

constexpr double kSpeed = 25; // m/s on the test route

nav::TrafficStretch stretch(double startM, double endM, bool jam, int delayS)
{
    nav::TrafficStretch t;
    t.startM = startM;
    t.endM = endM;
    t.jam = jam;
    t.delayS = delayS;
    return t;
}

nav::RoadWorks works(double startM, double endM, const QString &kind = QStringLiteral("construction"),
                     const QString &title = {}, std::optional<QDate> until = {})
{
    nav::RoadWorks w;
    w.startM = startM;
    w.endM = endM;
    w.kind = kind;
    w.title = title;
    if (until)
        w.until = QDateTime(*until, QTime(18, 0));
    return w;
}

// A 300 km road driven at 25 m/s; each stretch costs its delay on top.
nav::RoutePtr road(std::vector<nav::TrafficStretch> traffic, std::vector<nav::RoadWorks> roadWorks = {})
{
    nav::RouteDraft d;
    d.distanceM = 300'000;
    double delay = 0;
    for (nav::TrafficStretch &t : traffic) {
        t.startS = t.startM / kSpeed + delay;
        delay += t.delayS;
        t.endS = t.endM / kSpeed + delay;
    }
    d.durationS = int(d.distanceM / kSpeed + delay);
    for (int m = 0; m <= d.distanceM; m += 1000)
        d.polyline.push_back({42.0 + m / 111'195.0, 23.0});
    d.traffic = std::move(traffic);
    d.roadWorks = std::move(roadWorks);
    return nav::RouteData::build(std::move(d));
}

QStringList titles(const std::vector<BannerRow> &rows)
{
    QStringList out;
    for (const BannerRow &r : rows)
        out << r.title;
    return out;
}

const QColor kRed(0xFFD32F2F), kOrange(0xFFF57C00), kAmber(0xFFFFA000);

TEST(TrafficPill, WhichStretchShows)
{
    const struct {
        nav::TrafficStretch stretch;
        double along;
        const char *title; // null: no pill
        const char *subtitle;
    } cases[] = {
        // Slow traffic counts from a minute of delay or half a kilometre.
        {stretch(10'000, 10'499, false, 59), 0, nullptr, nullptr},
        {stretch(10'000, 10'499, false, 60), 0, "Бавен трафик след 7 мин", "10 км · 500 м дълго · +1 мин"},
        {stretch(10'000, 10'500, false, 0), 0, "Бавен трафик след 7 мин", "10 км · 500 м дълго · +1 мин"},
        {stretch(10'000, 10'100, true, 0), 9'000, "Задръстване след под 1 мин", "1.0 км · 100 м дълго · +1 мин"},
        {stretch(10'000, 12'000, true, 450), 0, "Задръстване след 7 мин", "10 км · 2.0 км дълго · +8 мин"},
        // Inside: how long until its end; an end 30 m ahead is left behind, 31 m still shows.
        {stretch(10'000, 11'031, true, 300), 11'000, "Задръстване · още под 1 мин", "30 м до края"},
        {stretch(10'000, 11'030, true, 300), 11'000, nullptr, nullptr},
        {stretch(10'000, 13'000, false, 600), 11'000, "Бавно · още 8 мин", "2.0 км до края"},
        // 90 minutes of driving away shows, 91 does not.
        {stretch(135'000, 136'000, true, 600), 0, "Задръстване след 1 ч 30 мин", "135 км · 1.0 км дълго · +10 мин"},
        {stretch(136'500, 137'500, true, 600), 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        const auto rows = jamPill(*road({c.stretch}), c.along, false);
        ASSERT_EQ(rows.size(), c.title ? 1u : 0u) << c.stretch.startM << ".." << c.stretch.endM << " at " << c.along;
        if (!c.title)
            continue;
        EXPECT_EQ(rows[0].title, QString::fromUtf8(c.title));
        EXPECT_EQ(rows[0].subtitle, QString::fromUtf8(c.subtitle));
        ASSERT_EQ(rows[0].icons.size(), 1u);
        EXPECT_EQ(rows[0].icons[0], (BannerIcon{"traffic", c.stretch.jam ? kRed : kOrange, Qt::white}));
    }
    // The first stretch worth telling in list order, not the nearest.
    const auto rows = jamPill(*road({stretch(5'000, 5'100, false, 10), stretch(8'000, 9'000, true, 120)}), 0, false);
    EXPECT_EQ(titles(rows), QStringList{"Задръстване след 6 мин"});
}

TEST(TrafficPill, RoadWorksFoldIntoANearJamOrGetTheirOwnRow)
{
    const nav::TrafficStretch jam = stretch(10'000, 11'000, true, 300);
    // Works 400 m past the jam share its row, their word in lower case after the jam's.
    auto rows = jamPill(*road({jam}, {works(11'400, 12'000)}), 0, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Задръстване + ремонт след 7 мин");
    ASSERT_EQ(rows[0].icons.size(), 2u);
    EXPECT_EQ(rows[0].icons[1], (BannerIcon{"construction", kAmber, Qt::black}));
    // Also works just before it, inside it, or a closure over it.
    rows = jamPill(*road({jam}, {works(9'000, 9'500, "roadClosure")}), 0, false);
    EXPECT_EQ(titles(rows), QStringList{"Задръстване + затворен път след 7 мин"});

    // 600 m past: a row of its own, after the jam's by start.
    rows = jamPill(*road({jam}, {works(11'600, 12'000, "laneRestriction", "Ремонт на моста", QDate(2026, 3, 5))}), 0,
                   false);
    EXPECT_EQ(titles(rows), (QStringList{"Задръстване след 7 мин", "Затворена лента след 12 км"}));
    EXPECT_EQ(rows[1].subtitle, "400 м · Ремонт на моста · до 05.03");
    EXPECT_EQ(rows[1].icons, (std::vector<BannerIcon>{{"merge", kAmber, Qt::black}}));
    // Works ahead of the jam come first; the first works beyond the jam only.
    rows = jamPill(*road({jam}, {works(2'000, 2'500), works(20'000, 21'000), works(11'200, 11'300, "roadClosure")}),
                   0, false);
    EXPECT_EQ(titles(rows), (QStringList{"Ремонт след 2.0 км", "Задръстване + затворен път след 7 мин"}));
    EXPECT_EQ(rows[0].subtitle, "500 м участък");
    EXPECT_EQ(rows[1].icons.size(), 2u);
    EXPECT_EQ(rows[1].icons[1], (BannerIcon{"do_not_disturb_on", kRed, Qt::white}));
}

TEST(TrafficPill, RoadWorksAlone)
{
    // Inside works: the distance to their end; no length.
    auto rows = jamPill(*road({}, {works(1'000, 3'000, "construction", "Нова настилка", QDate(2026, 11, 20))}), 1'500,
                        false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "Ремонт · още 1.5 км");
    EXPECT_EQ(rows[0].subtitle, "Нова настилка · до 20.11");
    // Ending 30 m ahead: gone; works beyond 90 minutes are not told, those within are.
    EXPECT_TRUE(jamPill(*road({}, {works(1'000, 1'530)}), 1'500, false).empty());
    EXPECT_TRUE(jamPill(*road({}, {works(136'000, 137'000)}), 0, false).empty());
    // A jam 91 minutes away hides; road works on the way to it show.
    rows = jamPill(*road({stretch(136'500, 137'500, true, 600)}, {works(130'000, 130'500)}), 0, false);
    EXPECT_EQ(titles(rows), QStringList{"Ремонт след 130 км"});
    // Miles.
    rows = jamPill(*road({}, {works(16'093, 17'000)}), 0, true);
    EXPECT_EQ(titles(rows), QStringList{"Ремонт след 10.0 mi"});

    EXPECT_EQ(worksWord(works(0, 1, "roadClosure")), "Затворен път");
    EXPECT_EQ(worksWord(works(0, 1, "laneRestriction")), "Затворена лента");
    EXPECT_EQ(worksWord(works(0, 1, "construction")), "Ремонт");
    EXPECT_EQ(worksWord(works(0, 1, "other")), "Ремонт");
}

class DetourCardTest : public NavigationFixture {
protected:
    DetourCardTest()
    {
        startReady();
        open();
        st().route = road({stretch(10'000, 11'000, true, 20)});
        nav::Progress p;
        p.along = 0;
        st().progress = p;
    }
    ui::NavState &st() { return nav->mutableState(); }
    void offer(int savesS, int extraM, std::optional<nav::TrafficStretch> jam)
    {
        st().offer = std::vector<nav::RoutePtr>{road({})};
        st().offerSavesS = savesS;
        st().offerExtraM = extraM;
        st().offerJam = jam;
    }
};

TEST_F(DetourCardTest, TitlesAndLengths)
{
    const struct {
        int savesS;
        int extraM;
        std::optional<nav::TrafficStretch> jam;
        const char *title;
        const char *detail;
    } cases[] = {
        {400, 0, std::nullopt, "Друг път напред: 7 мин по-бързо", "0 м по-къс"},
        {20, -200, std::nullopt, "Друг път напред: 1 мин по-бързо", "200 м по-къс"},
        {400, 1500, stretch(10'000, 11'000, true, 20), "Задръстване напред (+0 мин). Обиколен път: 7 мин по-бързо",
         "1.5 км по-дълъг"},
        {1800, 1, stretch(10'000, 11'000, true, 630), "Задръстване напред (+11 мин). Обиколен път: 30 мин по-бързо",
         "0 м по-дълъг"},
    };
    for (const auto &c : cases) {
        offer(c.savesS, c.extraM, c.jam);
        const auto card = detourCard(st(), false);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->title, QString::fromUtf8(c.title));
        EXPECT_EQ(card->detail, QString::fromUtf8(c.detail));
        // No pill beside the card.
        EXPECT_TRUE(pillRows(st(), false).empty());
    }
    // While choosing, neither; without an offer, the pill with the jam's delay at least a minute.
    st().choices = std::vector<nav::RoutePtr>{st().route};
    EXPECT_FALSE(detourCard(st(), false));
    EXPECT_TRUE(pillRows(st(), false).empty());
    st().choices.reset();
    st().offer.reset();
    EXPECT_FALSE(detourCard(st(), false));
    const auto rows = pillRows(st(), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].subtitle, "10 км · 1.0 км дълго · +1 мин");
    // The reckoned along-distance counts over the progress's.
    st().estAlong = 10'500;
    EXPECT_EQ(pillRows(st(), false)[0].subtitle, "500 м до края");
    st().progress.reset();
    EXPECT_TRUE(pillRows(st(), false).empty());
}

// On the foot of a narrow map a title takes two lines; a figure stays on the line of its unit there
// ("3.4 км", "1 ч 30 мин"), never "3.4" at one line's end and "км" on the next.
TEST_F(DetourCardTest, ThePillKeepsEachFigureWithItsUnit)
{
    const QChar nbsp(0x00A0);
    const struct {
        std::vector<nav::TrafficStretch> traffic;
        std::vector<nav::RoadWorks> roadWorks;
        QString title, subtitle;
    } cases[] = {
        {{}, {works(3'400, 4'000, "laneRestriction")}, QString("Затворена лента след 3.4%1км").arg(nbsp),
         QString("600%1м участък").arg(nbsp)},
        {{stretch(135'000, 136'000, true, 600)}, {}, QString("Задръстване след 1%1ч 30%1мин").arg(nbsp),
         QString("135%1км · 1.0%1км дълго · +10%1мин").arg(nbsp)},
    };
    ui::TrafficPillModel pill;
    for (const auto &c : cases) {
        st().route = road(c.traffic, c.roadWorks);
        pill.setController(nav.get());
        const QVariantMap row = pill.rows().value(0).toMap();
        EXPECT_EQ(row.value("title").toString(), c.title);
        EXPECT_EQ(row.value("subtitle").toString(), c.subtitle);
    }
    pill.setController(nullptr);
}

TEST_F(DetourCardTest, ModelsTakeAndSkip)
{
    ui::TrafficPillModel pill;
    ui::DetourCardModel card;
    pill.setController(nav.get());
    card.setController(nav.get());
    EXPECT_TRUE(pill.shown());
    const QVariantMap row = pill.rows().value(0).toMap();
    EXPECT_EQ(row.value("title").toString(), QString("Задръстване след 7%1мин").arg(QChar(0x00A0)));
    const QVariantMap icon = row.value("icons").toList().value(0).toMap();
    EXPECT_EQ(icon.value("icon").toString(), "traffic");
    EXPECT_EQ(icon.value("background").value<QColor>(), kRed);
    EXPECT_FALSE(card.shown());

    offer(400, 0, std::nullopt);
    st().offerJoinAlong = 5000;
    st().offerBase = st().route;
    emit nav->changed();
    EXPECT_TRUE(card.shown());
    EXPECT_FALSE(pill.shown());
    EXPECT_EQ(card.title(), "Друг път напред: 7 мин по-бързо");
    card.skip();
    EXPECT_FALSE(st().offer);
    EXPECT_TRUE(st().offersPausedUntil); // a skipped offer on the road ahead pauses the next ones
    EXPECT_FALSE(card.shown());
    EXPECT_TRUE(pill.shown());
    card.take(); // nothing to take
    pill.setController(nullptr);
    card.setController(nullptr);
}

} // namespace
