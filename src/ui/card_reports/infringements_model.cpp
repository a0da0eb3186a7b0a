/*
 * Serves the infringement page and the day section from one shared store and keeps no copy of the
 * report. The getters read the store when they are called, and its changed signal is passed on as
 * updated, which makes QML read the bound properties again. Opening the page or starting the day
 * section first sets the watch on the card files and then starts a fetch that nothing here waits
 * for. The outcome is seen only through the store's state and signal.
 */
#include "ui/card_reports/infringements_model.h"

#include "i18n/tr.h"
#include "tacho/card_infringements.h"
#include "tacho/tacho_files.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_reports/infringement_parts.h"
#include "ui/log.h"
#include "ui/navigator.h"

namespace corvane::ui::reports {

namespace {

const QString kInfringementsPage = QStringLiteral("qrc:/qt/qml/Corvane/CardReports/InfringementsScreen.qml");

tacho::CardInfringements &store() { return tacho::CardInfringements::instance(); }

void refreshStore()
{
    // The lambda captures nothing and takes the store as a parameter: a parameter is copied into
    // the coroutine's frame, while a capture would die with the temporary lambda at the first
    // suspension.
    [](tacho::CardInfringements &s) -> QCoro::Task<void> {
        try {
            co_await s.refresh();
        } catch (const std::exception &e) {
            // Nobody awaits the task, so a failure has to end here; the page then shows whatever
            // the store still holds.
            qCWarning(lcUi) << "card infringements:" << e.what();
        }
    }(store());
}

} // namespace

InfringementsViewModel::InfringementsViewModel(QObject *parent)
    : QObject(parent)
{
    connect(&store(), &Observable::changed, this, &InfringementsViewModel::updated);
}

bool InfringementsViewModel::loading() const { return store().loading(); }
bool InfringementsViewModel::hasReport() const { return store().report().has_value(); }

QString InfringementsViewModel::emptyMessage() const
{
    // While a fetch runs the text stays empty, so the page does not claim there is no card before
    // the answer is in.
    if (hasReport() || loading())
        return {};
    if (store().offline())
        return i18n::tr(QStringLiteral("Няма връзка със сървъра, а на телефона още няма нарушения от картата."));
    return i18n::tr(QStringLiteral("Още няма свалена карта."));
}

QString InfringementsViewModel::holder() const
{
    const auto &r = store().report();
    return r ? r->holder().value_or(QString()) : QString();
}

QString InfringementsViewModel::asOfLine() const
{
    const auto &r = store().report();
    if (!r || !r->asOfLocal())
        return {};
    return i18n::tr(QStringLiteral("Данните до {date}"), {{QStringLiteral("date"), shown(r->asOfLocal())}});
}

QString InfringementsViewModel::offlineLine() const
{
    const auto &r = store().report();
    // Without a report this stays empty too, as emptyMessage speaks for that case.
    if (!r || r->fresh)
        return {};
    return i18n::tr(QStringLiteral("Без връзка със сървъра – показано е взетото на {date}"),
                    {{QStringLiteral("date"), activity::phoneTime(r->at)}});
}

bool InfringementsViewModel::hasCard() const
{
    const auto &r = store().report();
    return r && r->hasCard();
}

QVariantMap InfringementsViewModel::totals() const
{
    const auto &r = store().report();
    return r ? totalsView(r->totals(), r->categories()) : QVariantMap();
}

QVariantList InfringementsViewModel::months() const
{
    QVariantList out;
    const auto &r = store().report();
    if (!r)
        return out;
    // Read once, so that the chips of all months follow the same order.
    const auto categories = r->categories();
    bool opened = false;
    for (const auto &m : r->months()) {
        QVariantList days;
        for (const auto &d : m.days)
            days << QVariantMap{{QStringLiteral("label"), d.label}, {QStringLiteral("tiles"), infringementTiles(d.items)}};
        // Only the first month with a count above 0 starts open: totals of 0, 3 and 2 give closed,
        // open, closed.
        const bool open = !opened && m.totals.total > 0;
        opened = opened || open;
        out << QVariantMap{{QStringLiteral("key"), QStringLiteral("m") + m.month},
                           {QStringLiteral("month"), m.month},
                           {QStringLiteral("title"), m.label},
                           {QStringLiteral("totals"), totalsView(m.totals, categories)},
                           {QStringLiteral("open"), open},
                           {QStringLiteral("days"), days}};
    }
    return out;
}

void InfringementsViewModel::open()
{
    tacho::CardInfringements::watchCardFiles(tacho::TachoFiles::instance());
    refreshStore();
}

void InfringementsViewModel::refresh()
{
    // A request during a running fetch is dropped, because that fetch updates the page anyway.
    if (!loading())
        refreshStore();
}

void InfringementsViewModel::push() { Navigator::instance().push(kInfringementsPage); }

DayInfringementsModel::DayInfringementsModel(QObject *parent)
    : DaySection(parent)
{
    connect(&store(), &Observable::changed, this, &DayInfringementsModel::updated);
}

QVariantList DayInfringementsModel::tiles() const
{
    const auto &r = store().report();
    // The report's days are cut in its own zone, so m_day would pick the wrong hours in a report
    // of another zone.
    if (!r || r->tz() != m_tz)
        return {};
    return infringementTiles(r->ofDay(m_day));
}

void DayInfringementsModel::start()
{
    tacho::CardInfringements::watchCardFiles(tacho::TachoFiles::instance());
    const auto &r = store().report();
    // A held report of the right zone is enough, even a stored copy, so paging through days does
    // not fetch each time.
    if (!r || r->tz() != m_tz)
        refreshStore();
}

} // namespace corvane::ui::reports
