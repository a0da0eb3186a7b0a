// The travel report: Europe with the countries shaded by days, a chosen country, a chosen day with
// its points and track (and its sheet), and the empty view of a period without card data.
#include "stage.h"

#include <QDate>
#include <QQuickItem>

namespace corvane::screens {

namespace {

const QUrl kTravel(QStringLiteral("qrc:/qt/qml/Corvane/Travel/TravelScreen.qml"));

QObject *model(Stage &s)
{
    QQuickItem *page = s.find(QStringLiteral("travelPage"));
    return page ? page->property("model").value<QObject *>() : nullptr;
}

// The page with the report and the outlines in.
bool travel(Stage &s)
{
    if (!s.signedIn() || !s.push(kTravel, QStringLiteral("totals")))
        return false;
    return s.waitFor([&] {
        QObject *m = model(s);
        return m && !m->property("loading").toBool() && !m->property("labels").toList().isEmpty();
    });
}

bool travelCountry(Stage &s)
{
    if (!travel(s) || !s.shows(QStringLiteral("country_RO")))
        return false;
    // The rows remember being open for the app's life: an open one is closed first.
    QQuickItem *row = s.find(QStringLiteral("country_RO"));
    if (row->property("expanded").toBool() && !row->childItems().isEmpty())
        s.click(row->childItems().first(), 0.3);
    return s.click(QStringLiteral("country_RO"), 0.3)
        && s.waitFor([&] { return model(s)->property("selectedCountry").toString() == QLatin1String("RO"); });
}

bool openDay(Stage &s)
{
    return travel(s) && s.click(QStringLiteral("tab_1")) && s.shows(QStringLiteral("day_3")) && s.click(QStringLiteral("day_3"))
        && s.shows(QStringLiteral("sheetTitle"));
}

bool travelDaySheet(Stage &s) { return openDay(s); }

bool travelDay(Stage &s)
{
    if (!openDay(s))
        return false;
    s.key(Qt::Key_Escape);
    return s.waitFor([&] { return s.find(QStringLiteral("sheetTitle")) == nullptr; });
}

bool travelEmpty(Stage &s)
{
    if (!travel(s))
        return false;
    QMetaObject::invokeMethod(model(s), "chooseRange", Q_ARG(QDate, QDate(2012, 1, 1)), Q_ARG(QDate, QDate(2012, 1, 31)));
    return s.waitFor([&] { return model(s)->property("emptyMode").toString() == QLatin1String("nodata"); });
}

} // namespace

void addTravelPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("travel"), travel});
    pages.push_back({QStringLiteral("travel-country"), travelCountry});
    pages.push_back({QStringLiteral("travel-day"), travelDay});
    pages.push_back({QStringLiteral("travel-day-sheet"), travelDaySheet});
    pages.push_back({QStringLiteral("travel-empty"), travelEmpty});
}

} // namespace corvane::screens
