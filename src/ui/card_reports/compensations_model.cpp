/*
 * Builds the compensations page and the day page's compensation rows from the calendars of the
 * tacho store. The page model keeps its own copy of one card's calendar; its getters derive
 * months, cells, cards and texts from that copy plus the chosen month and day, and `updated` makes
 * QML read them again. Loads are coroutines started through `detach`, and a generation number lets
 * the newest one win. The day model keeps no copy and reads the store's current calendar whenever
 * its rows are asked for.
 */
#include "ui/card_reports/compensations_model.h"

#include "i18n/tr.h"
#include "tacho/card_activity.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_activity_screen/card_activity_model.h"
#include "ui/card_activity_screen/activity_zone.h"
#include "ui/card_reports/comp_format.h"
#include "ui/log.h"
#include "ui/navigator.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QQuickItem>

#include <algorithm>

namespace corvane::ui::reports {

namespace {

const QString kCompensationsPage = QStringLiteral("qrc:/qt/qml/Corvane/CardReports/CompensationsScreen.qml");
// Bounds the loop of `monthsBetween`, so a far-off date cannot produce a huge list: 240 months are
// 20 years.
constexpr int kMaxMonths = 240;

// Runs a task nobody awaits; a failure is logged, never thrown into the loop.
void detach(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: the lambda object is gone once this statement ends,
    // while parameters live in the coroutine's frame until it finishes.
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "compensations:" << e.what();
        }
    }(std::move(task));
}

} // namespace

QStringList monthsBetween(const QString &from, const QString &to)
{
    QStringList out;
    auto start = yearMonth(from);
    if (!start || !yearMonth(to))
        return out;
    auto [y, m] = *start;
    while (out.size() < kMaxMonths) {
        // Zero padding to 4 and 2 digits makes text order equal date order, which the `>=` test
        // below relies on. From 2024-11 to 2025-02 the loop adds 2024-11, 2024-12, 2025-01 and
        // 2025-02, and the reversal then puts 2025-02 first.
        const QString text = QStringLiteral("%1-%2").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
        out << text;
        // The month is added before this test, so a `from` later than `to` still gives a list,
        // with `from` as its sole entry.
        if (text >= to)
            break;
        if (++m > 12) {
            m = 1;
            ++y;
        }
    }
    std::reverse(out.begin(), out.end());
    return out;
}

QStringList calendarMonths(const tacho::CompCalendar &c)
{
    // Only the earliest and the latest count: one pass, however many months the answer lists.
    std::optional<QString> first, last;
    const auto take = [&](const QString &m) {
        if (!first || m < *first)
            first = m;
        if (!last || m > *last)
            last = m;
    };
    for (const auto &bound : {c.periodFrom, c.asOf}) {
        // A bound may carry a full date, of which 7 characters keep the yyyy-MM. A missing or
        // shorter one is skipped.
        if (bound && bound->size() >= 7)
            take(bound->left(7));
    }
    for (const auto &m : c.months)
        take(m.month);
    if (!first)
        return {};
    return monthsBetween(*first, *last);
}

std::vector<tacho::Compensation> shownCompensations(const tacho::CompCalendar &c, const QString &month,
                                                    const std::optional<QString> &day)
{
    // The cards come from the first ids the day's marks or the month name: a real month names a
    // handful, and no more than a few times kMaxCards are ever looked at.
    constexpr qsizetype kMaxIds = 4 * kMaxCards;
    // A given day replaces the month as the source of ids, so a day without marks gives no cards
    // rather than the whole month's. An unordered set is enough, because the order comes from
    // walking the compensations below.
    QSet<QString> ids;
    if (day) {
        const auto it = c.days.find(*day);
        if (it != c.days.end()) {
            for (const auto &mark : it->second) {
                if (ids.size() >= kMaxIds)
                    break;
                ids.insert(mark.id);
            }
        }
    } else if (const auto m = c.month(month)) {
        for (const QString &id : m->ids) {
            if (ids.size() >= kMaxIds)
                break;
            ids.insert(id);
        }
    }
    std::vector<tacho::Compensation> out;
    for (const auto &comp : c.compensations) {
        if (int(out.size()) >= kMaxCards)
            break;
        if (ids.contains(comp.id))
            out.push_back(comp);
    }
    return out;
}

CompensationsViewModel::CompensationsViewModel(QObject *parent)
    : QObject(parent)
{
}

QStringList CompensationsViewModel::months() const { return m_kept ? calendarMonths(m_kept->data) : QStringList(); }

// The index of the shown month in the newest-first list. It is -1 with no month or one outside the
// list, which turns off both `canOlder` and `canNewer`.
int CompensationsViewModel::position() const { return m_month ? int(months().indexOf(*m_month)) : -1; }

bool CompensationsViewModel::showCardButton() const { return m_kept && m_kept->data.cards.size() >= 2; }

QString CompensationsViewModel::holderLine() const
{
    // `showCardButton` is true only with a calendar held, so `m_kept` may be dereferenced after
    // it.
    if (!showCardButton() || !m_kept->data.card)
        return {};
    const auto &c = *m_kept->data.card;
    return c.holderName && !c.holderName->isEmpty() ? *c.holderName : c.card;
}

bool CompensationsViewModel::hasSummary() const { return m_kept && m_kept->data.card; }

QVariantMap CompensationsViewModel::summary() const { return hasSummary() ? summaryView(m_kept->data) : QVariantMap(); }

bool CompensationsViewModel::hasMonth() const { return m_month && !months().isEmpty(); }

QString CompensationsViewModel::monthTitle() const { return m_month ? activity::monthName(*m_month) : QString(); }

bool CompensationsViewModel::canOlder() const
{
    const int i = position();
    // Older months lie at higher indexes: of three months, indexes 0 and 1 can go older and index
    // 2 cannot.
    return i >= 0 && i < int(months().size()) - 1;
}

bool CompensationsViewModel::canNewer() const { return position() >= 1; }

QString CompensationsViewModel::zoneLine() const
{
    const QString zone = activity::activityZoneName(tacho::CardActivities::instance().zoneChoice(), m_phoneZone);
    QString line = i18n::tr(QStringLiteral("Време: {zone}"), {{QStringLiteral("zone"), zone}});
    if (offline())
        line += QStringLiteral(" · ")
                + i18n::tr(QStringLiteral("без интернет – данните от {time}"),
                           {{QStringLiteral("time"), activity::phoneTime(m_kept->at)}});
    return line;
}

QString CompensationsViewModel::emptyMessage() const
{
    // No message while a load runs, since data may still arrive. Afterwards, having no calendar
    // and having a calendar without a card are told apart.
    if (m_loading)
        return {};
    if (!m_kept)
        return i18n::tr(QStringLiteral("Няма връзка със сървъра, а на телефона още няма данни от картата."));
    if (!m_kept->data.card)
        return i18n::tr(QStringLiteral(
            "Още няма данни от картата. Свали картата през тахографа (менюто на таблото → „Свали картата“)."));
    return {};
}

QVariantList CompensationsViewModel::cells() const
{
    // `showCalendar` guards both dereferences, as it needs a kept calendar and a month.
    return showCalendar() ? monthCells(*m_month, m_kept->data.days, m_day) : QVariantList();
}

QString CompensationsViewModel::monthTotals() const
{
    return showCalendar() ? monthTotalsLine(m_kept->data.month(*m_month)) : QString();
}

QString CompensationsViewModel::dayHeading() const
{
    return m_day ? weekday(*m_day) + QLatin1Char(' ') + dmy(*m_day) : QString();
}

QVariantList CompensationsViewModel::cards() const
{
    QVariantList out;
    if (!showCalendar())
        return out;
    for (const auto &comp : shownCompensations(m_kept->data, *m_month, m_day))
        out << compCard(comp, *m_month);
    return out;
}

QString CompensationsViewModel::noneText() const
{
    if (!showCalendar() || !cards().isEmpty())
        return {};
    return m_day ? i18n::tr(QStringLiteral("Този ден няма нищо за компенсации."))
                 : i18n::tr(QStringLiteral("Този месец няма намалени седмични почивки, плащания или срокове."));
}

QVariantList CompensationsViewModel::monthRows() const { return activity::monthSheetRows(months(), m_month); }

QVariantList CompensationsViewModel::cardRows() const
{
    return m_kept ? activity::cardSheetRows(m_kept->data.cards, m_card) : QVariantList();
}

QCoro::Task<void> CompensationsViewModel::startTask(QString day)
{
    // Set before the load so that `reloadTask` keeps this month if the calendar lists it;
    // otherwise the newest month replaces it. The day 2025-03-05 gives the month 2025-03.
    if (!day.isEmpty()) {
        m_day = day;
        m_month = day.left(7);
    }
    co_await reloadTask();
}

QCoro::Task<void> CompensationsViewModel::reloadTask()
{
    QPointer<CompensationsViewModel> self(this);
    // Numbers this load. A later call raises `m_gen`, and after each wait below the older load
    // sees the difference and stops before it writes anything.
    const int g = ++m_gen;
    m_loading = true;
    emit updated();
    auto &activities = tacho::CardActivities::instance();
    co_await activities.load();
    // `self` is tested first: the page may have been destroyed during the wait, and `m_gen` is its
    // member.
    if (!self || m_gen != g)
        co_return;
    m_phoneZone = activities.phoneZone();
    // The cached answer is shown first, with `m_loading` still set, and the second pass then
    // replaces it. A pass that brings nothing leaves the earlier copy on the page.
    for (const bool cachedOnly : {true, false}) {
        auto kept = co_await tacho::CardCompensations::instance().calendar(cachedOnly, m_card);
        if (!self || m_gen != g)
            co_return; // a newer load owns the page and its loading mark
        if (!kept)
            continue;
        // Remembers which card the answer is for, so that the second pass and later reloads ask
        // for the same one even if none was chosen at first.
        if (kept->data.card)
            m_card = kept->data.card->card;
        m_kept = std::move(kept);
        const QStringList list = months();
        // Keeps the reader's month across reloads while it is still listed; otherwise takes the
        // newest, or none when the list is empty.
        if (!m_month || !list.contains(*m_month))
            m_month = list.isEmpty() ? std::nullopt : std::optional<QString>(list.first());
        emit updated();
    }
    m_loading = false;
    emit updated();
}

QCoro::Task<void> CompensationsViewModel::chooseCardTask(QString card)
{
    if (m_card == card)
        co_return;
    m_card = card;
    // Month and day belong to the former card. Without a month `showCalendar` is false, so the old
    // cells and cards disappear before the load, which then picks the newest month.
    m_month.reset();
    m_day.reset();
    emit updated();
    co_await reloadTask();
}

void CompensationsViewModel::start(const QString &day) { detach(startTask(day)); }

void CompensationsViewModel::reload() { detach(reloadTask()); }

void CompensationsViewModel::toggleDay(const QString &date)
{
    if (m_day == date)
        m_day.reset();
    else
        m_day = date;
    emit updated();
}

void CompensationsViewModel::wholeMonth()
{
    m_day.reset();
    emit updated();
}

void CompensationsViewModel::goMonth(const QString &month)
{
    m_month = month;
    // A selected day takes precedence over the month in `shownCompensations`; left set, it would
    // go on showing the former month's cards.
    m_day.reset();
    emit updated();
}

void CompensationsViewModel::older()
{
    // The guard keeps the index in range, which `at` requires.
    if (canOlder())
        goMonth(months().at(position() + 1));
}

void CompensationsViewModel::newer()
{
    if (canNewer())
        goMonth(months().at(position() - 1));
}

void CompensationsViewModel::chooseCard(const QString &card) { detach(chooseCardTask(card)); }

void CompensationsViewModel::chooseZone(QQuickItem *context)
{
    // Both pointers are passed as arguments, since captures would not outlive this statement.
    // `self` is tested after the wait because the page may be gone by then.
    detach([](QPointer<CompensationsViewModel> self, QQuickItem *context) -> QCoro::Task<void> {
        const bool changed = co_await activity::pickActivityZone(context);
        if (changed && self)
            co_await self->reloadTask();
    }(this, context));
}

void CompensationsViewModel::open(const QString &day)
{
    Navigator::instance().push(kCompensationsPage, {{QStringLiteral("day"), day}});
}

QString markText(const tacho::CompMark &mark, const tacho::Compensation &comp)
{
    // A due mark shows `leftMin`, other kinds `owedMin`: with 75 left of 135 owed, a due mark says
    // 1:15 and a paid one 2:15.
    const i18n::Args args{{QStringLiteral("owed"), compHm(mark.kind == u"due" ? comp.leftMin : comp.owedMin)},
                          {QStringLiteral("date"), activity::dm(comp.restStart)}};
    if (mark.kind == u"reduced")
        return i18n::tr(QStringLiteral("Намалена седмична почивка: дължи {owed}"), args);
    if (mark.kind == u"paid")
        return i18n::tr(QStringLiteral("Платена компенсация {owed} за почивката от {date}"), args);
    if (mark.kind == u"paid_late")
        return i18n::tr(QStringLiteral("Платена късно компенсация {owed} за почивката от {date}"), args);
    if (mark.kind == u"due")
        return i18n::tr(QStringLiteral("Срок за компенсация {owed} за почивката от {date}"), args);
    // Reached for "missed" and for any kind not listed above.
    return i18n::tr(QStringLiteral("Изпуснат срок за компенсация {owed} за почивката от {date}"), args);
}

DayCompensationsModel::DayCompensationsModel(QObject *parent)
    : DaySection(parent)
{
    // Passes the store's change on as this model's own `updated`, so QML reads `rows` again.
    connect(&tacho::CardCompensations::instance(), &Observable::changed, this, &DayCompensationsModel::updated);
}

QVariantList DayCompensationsModel::rows() const
{
    QVariantList out;
    const auto &current = tacho::CardCompensations::instance().current();
    // A calendar in another zone may split the days differently from the day page, so it gives no
    // rows.
    if (!current || current->data.tz != m_tz)
        return out;
    const auto &c = current->data;
    const auto day = c.days.find(m_day);
    if (day == c.days.end())
        return out;
    QHash<QString, const tacho::Compensation *> byId;
    // `insert` overwrites, hence the backward walk. The pointers refer into the store's calendar
    // and are not kept beyond this call.
    for (auto it = c.compensations.rbegin(); it != c.compensations.rend(); ++it)
        byId.insert(it->id, &*it); // the first of an id wins
    for (const auto &mark : day->second) {
        // Counts rows, not marks: a mark whose id has no compensation is skipped and uses up none
        // of the limit.
        if (out.size() >= kMaxCards)
            break;
        const tacho::Compensation *comp = byId.value(mark.id);
        if (!comp)
            continue;
        out << QVariantMap{{QStringLiteral("kind"), mark.kind},
                           {QStringLiteral("text"), markText(mark, *comp)},
                           {QStringLiteral("status"), statusName(comp->status)},
                           {QStringLiteral("tone"), statusTone(comp->status)}};
    }
    return out;
}

void DayCompensationsModel::start()
{
    auto &store = tacho::CardCompensations::instance();
    if (store.current() && store.current()->data.tz == m_tz)
        return;
    detach(store.ensure());
}

void DayCompensationsModel::openDay() const { CompensationsViewModel::open(m_day); }

} // namespace corvane::ui::reports
