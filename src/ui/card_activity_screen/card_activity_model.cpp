/*
 * Feeds the month page: it keeps the chosen card and month, loads their data and turns it into the
 * titles, notes and sheet rows that QML binds to. User actions start coroutines that nobody
 * awaits; a reload fetches the month list and then the days of the selected month, while a month
 * change fetches days only. The getters compute from the current members on each read, so a change
 * reaches the page through updated(). m_month and m_monthShared hold the same month and are set or
 * cleared together.
 */
#include "ui/card_activity_screen/card_activity_model.h"

#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_activity_screen/activity_zone.h"
#include "ui/card_activity_screen/day_bar.h"
#include "ui/log.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QQuickItem>

#include <algorithm>

namespace corvane::ui::activity {

namespace {

const QString kDayPage = QStringLiteral("qrc:/qt/qml/Corvane/CardActivity/CardDayScreen.qml");
const QString kMonthPage = QStringLiteral("qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml");

// Runs a task nobody awaits; a failure is logged, never thrown into the loop.
void detach(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture: parameters live in the coroutine's frame, while
    // captures would die with this temporary lambda at the end of the statement.
    [](QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "card activities:" << e.what();
        }
    }(std::move(task));
}

QString cardTitle(const tacho::ActivityCard &c)
{
    if (c.holderName && !c.holderName->isEmpty())
        return *c.holderName;
    if (c.number && !c.number->isEmpty())
        return *c.number;
    return c.card;
}

} // namespace

QString daySummary(const tacho::ActivityDay &day)
{
    // all_of is true for an empty list, so a day without segments also counts as one without a
    // card.
    const bool noCard = std::all_of(day.segments.begin(), day.segments.end(), [](const tacho::ActivitySegment &s) {
        return s.kind == u"unknown" || s.kind == u"none";
    });
    if (noCard)
        return i18n::tr(QStringLiteral("без карта"));
    const qint64 driving = day.minutesOf(QStringLiteral("driving"));
    const qint64 work = day.minutesOf(QStringLiteral("work"));
    const qint64 rest = day.minutesOf(QStringLiteral("rest"));
    QStringList parts;
    auto time = [](qint64 m) { return i18n::Args{{QStringLiteral("time"), hm(m)}}; };
    // Driving is shown even at zero when there is no rest either, so the line is not left without
    // a time. Driving 240 with rest 600 gives driving only; driving 0, work 30, rest 600 gives
    // work and rest.
    if (driving > 0 || rest == 0)
        parts << i18n::tr(QStringLiteral("Каране {time}"), time(driving));
    if (work > 0)
        parts << i18n::tr(QStringLiteral("Работа {time}"), time(work));
    if (driving == 0 && rest > 0)
        parts << i18n::tr(QStringLiteral("Почивка {time}"), time(rest));
    if (day.km && *day.km > 0)
        parts << i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), km(*day.km)}});
    const auto incidents = qint64(day.incidents.size());
    if (incidents == 1)
        parts << i18n::tr(QStringLiteral("1 събитие"));
    else if (incidents > 1)
        parts << i18n::tr(QStringLiteral("{n} събития"), {{QStringLiteral("n"), incidents}});
    return parts.join(QStringLiteral(" · "));
}

QVariantList monthSheetRows(const QStringList &months, const std::optional<QString> &selected)
{
    QVariantList out;
    for (const QString &m : months)
        out << QVariantMap{{QStringLiteral("value"), m},
                           {QStringLiteral("title"), monthName(m)},
                           {QStringLiteral("selected"), selected == m}};
    return out;
}

QVariantList cardSheetRows(const std::vector<tacho::ActivityCard> &cards, const std::optional<QString> &selected)
{
    QVariantList out;
    for (const auto &c : cards) {
        QString subtitle = c.number && !c.number->isEmpty() ? *c.number : c.card;
        // The range needs both ends; with one of them missing the subtitle stays the number or key
        // alone.
        if (c.first && c.last)
            subtitle += QStringLiteral(" · ") + dmy(*c.first) + QStringLiteral(" – ") + dmy(*c.last);
        out << QVariantMap{{QStringLiteral("value"), c.card},
                           {QStringLiteral("title"), cardTitle(c)},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("selected"), selected == c.card}};
    }
    return out;
}

CardActivityViewModel::CardActivityViewModel(QObject *parent)
    : QObject(parent)
    , m_store(tacho::CardActivities::instance())
{
}

void CardActivityViewModel::setLoading(bool loading)
{
    // The signal goes out even when the mark does not change; goMonthTask relies on it to publish
    // the month it has just selected and cleared.
    m_loading = loading;
    emit updated();
}

bool CardActivityViewModel::showCardButton() const { return m_months && m_months->data.cards.size() >= 2; }

QString CardActivityViewModel::holderLine() const
{
    // showCardButton() is true only when m_months is set, which makes the dereferences here valid.
    if (!showCardButton() || !m_months->data.card)
        return {};
    const auto &c = *m_months->data.card;
    return c.holderName && !c.holderName->isEmpty() ? *c.holderName : c.card;
}

QString CardActivityViewModel::monthTitle() const
{
    return m_selectedMonth ? monthName(*m_selectedMonth) : QString();
}

int CardActivityViewModel::position() const
{
    if (!m_months || !m_selectedMonth)
        return -1;
    return int(m_months->data.months.indexOf(*m_selectedMonth));
}

bool CardActivityViewModel::canOlder() const
{
    // The list runs from newest to oldest, so older means a higher index. With 3 months, position
    // 0 can go older but not newer, position 2 only newer; position -1 can do neither.
    const int p = position();
    return p >= 0 && p < int(m_months->data.months.size()) - 1;
}

bool CardActivityViewModel::canNewer() const { return position() >= 1; }

QString CardActivityViewModel::zoneText() const { return activityZoneName(m_store.zoneChoice(), m_phoneZone); }

bool CardActivityViewModel::offline() const
{
    // A loaded month decides by its own freshness, whatever the list says: a fresh list with a
    // kept month still reads as offline. The list counts only while no month is loaded.
    if (m_month)
        return !m_month->fresh;
    return m_months && !m_months->fresh;
}

QString CardActivityViewModel::infoLine() const
{
    QString line = i18n::tr(QStringLiteral("Време: {zone}"), {{QStringLiteral("zone"), zoneText()}});
    if (offline()) {
        // offline() is true only when one of the two is set, so m_months has a value whenever
        // m_month has none.
        const QDateTime at = m_month ? m_month->at : m_months->at;
        line += QStringLiteral(" · ")
                + i18n::tr(QStringLiteral("без интернет – данните от {time}"), {{QStringLiteral("time"), phoneTime(at)}});
    }
    return line;
}

QString CardActivityViewModel::emptyMessage() const
{
    if (m_loading || hasMonths())
        return {};
    // No list at all means that neither pass delivered one; a list without months, handled below,
    // means the card has no data yet.
    if (!m_months)
        return i18n::tr(QStringLiteral("Няма връзка със сървъра, а на телефона още няма данни от картата."));
    return i18n::tr(QStringLiteral(
        "Още няма данни от картата. Свали картата през тахографа (менюто на таблото → „Свали картата“)."));
}

QVariantList CardActivityViewModel::days() const
{
    QVariantList out;
    if (!m_monthShared)
        return out;
    for (std::size_t i = 0; i < m_monthShared->days.size(); ++i) {
        const auto &d = m_monthShared->days[i];
        // The bar's pointer aims at one day but shares ownership of the whole month, so a bar
        // still holding it stays valid after m_monthShared is replaced.
        out << QVariantMap{{QStringLiteral("index"), int(i)},
                           {QStringLiteral("date"), d.date},
                           {QStringLiteral("weekday"), weekday(d.date)},
                           {QStringLiteral("dm"), dm(d.date)},
                           {QStringLiteral("summary"), daySummary(d)},
                           {QStringLiteral("bar"), QVariant::fromValue(DayRef{
                                                       std::shared_ptr<const tacho::ActivityDay>(m_monthShared, &d)})}};
    }
    return out;
}

QVariantList CardActivityViewModel::monthRows() const
{
    return m_months ? monthSheetRows(m_months->data.months, m_selectedMonth) : QVariantList();
}

QVariantList CardActivityViewModel::cardRows() const
{
    return m_months ? cardSheetRows(m_months->data.cards, m_selectedCard) : QVariantList();
}

QCoro::Task<void> CardActivityViewModel::reloadTask()
{
    QPointer<CardActivityViewModel> self(this);
    // Taken before the first wait, so loads already under way are outdated from here on.
    const int g = ++m_generation;
    setLoading(true);
    co_await m_store.load();
    if (!self)
        co_return;
    m_phoneZone = m_store.phoneZone();
    for (const bool cachedOnly : {true, false}) {
        auto kept = co_await m_store.months(cachedOnly, m_selectedCard);
        if (!self || m_generation != g)
            co_return; // a newer load owns the page and its loading mark
        if (kept) {
            // Adopting the answer's card makes the second pass, and the month request, ask for the
            // same card even when none was chosen at the start.
            if (kept->data.card)
                m_selectedCard = kept->data.card->card;
            const QStringList &months = kept->data.months;
            // A month still listed stays selected across a reload; otherwise the first, newest one
            // is taken, or none when the list is empty.
            if (!m_selectedMonth || !months.contains(*m_selectedMonth))
                m_selectedMonth = months.isEmpty() ? std::nullopt : std::optional<QString>(months.first());
            m_months = std::move(kept);
            emit updated();
        }
        // Runs even when the list request gave nothing, since a month selected earlier can still
        // be loaded.
        co_await loadMonth(g, cachedOnly);
        if (!self)
            co_return;
    }
    // A newer load may have started during the last wait; the loading mark is then its to clear.
    if (m_generation == g)
        setLoading(false);
}

QCoro::Task<void> CardActivityViewModel::loadMonth(int g, bool cachedOnly)
{
    QPointer<CardActivityViewModel> self(this);
    if (!m_selectedMonth) {
        m_month.reset();
        m_monthShared.reset();
        emit updated();
        co_return;
    }
    // A copy, because the selection can change during the wait; the check below compares the two.
    const QString m = *m_selectedMonth;
    auto kept = co_await m_store.month(m, cachedOnly, m_selectedCard);
    // An empty cached pass changes nothing, as the server pass that follows decides what is shown.
    if (!self || m_generation != g || m_selectedMonth != m || (!kept && cachedOnly))
        co_return;
    if (kept) {
        // The copy must be made before kept is moved from on the next line.
        m_monthShared = std::make_shared<const tacho::ActivityMonth>(kept->data);
        m_month = std::move(kept);
    } else if (!(m_month && m_month->data.month == m)) {
        // The server failed and nothing is kept: a month already shown stays, another one goes.
        m_month.reset();
        m_monthShared.reset();
    }
    emit updated();
}

// The month is taken by value: goMonth gets a reference that may be gone by the time this
// coroutine resumes.
QCoro::Task<void> CardActivityViewModel::goMonthTask(QString month)
{
    if (m_selectedMonth == month)
        co_return;
    QPointer<CardActivityViewModel> self(this);
    const int g = ++m_generation;
    m_selectedMonth = month;
    // The old days go at once, so they never stand under the new month's title while it loads.
    m_month.reset();
    m_monthShared.reset();
    setLoading(true);
    co_await loadMonth(g, true);
    if (!self)
        co_return;
    co_await loadMonth(g, false);
    if (self && m_generation == g)
        setLoading(false);
}

QCoro::Task<void> CardActivityViewModel::chooseCardTask(QString card)
{
    if (m_selectedCard == card)
        co_return;
    m_selectedCard = card;
    // Cleared so that reloadTask picks the newest month of the new card instead of looking for the
    // old card's month.
    m_selectedMonth.reset();
    m_month.reset();
    m_monthShared.reset();
    emit updated();
    co_await reloadTask();
}

QCoro::Task<void> CardActivityViewModel::zoneChangedTask()
{
    // These days were cut in the old zone. The selected month stays, so the reload returns to it
    // when it is still listed.
    m_month.reset();
    m_monthShared.reset();
    emit updated();
    co_await reloadTask();
}

void CardActivityViewModel::reload() { detach(reloadTask()); }

void CardActivityViewModel::goMonth(const QString &month) { detach(goMonthTask(month)); }

void CardActivityViewModel::older()
{
    if (canOlder())
        goMonth(m_months->data.months.at(position() + 1));
}

void CardActivityViewModel::newer()
{
    if (canNewer())
        goMonth(m_months->data.months.at(position() - 1));
}

void CardActivityViewModel::chooseCard(const QString &card) { detach(chooseCardTask(card)); }

void CardActivityViewModel::chooseZone(QQuickItem *context)
{
    // The view may be closed while the sheet is open; the QPointer in the coroutine's frame then
    // turns null and the reload is skipped.
    detach([](QPointer<CardActivityViewModel> self, QQuickItem *context) -> QCoro::Task<void> {
        const bool changed = co_await pickActivityZone(context);
        if (changed && self)
            co_await self->zoneChangedTask();
    }(this, context));
}

QVariantMap CardActivityViewModel::dayPageProperties(int index) const
{
    // The page gets the month by shared pointer and the zone as text, so later reloads here leave
    // an open day page unchanged. The index is not checked here; openDay does that before pushing.
    return {{QStringLiteral("monthRef"), QVariant::fromValue(MonthRef{m_monthShared})},
            {QStringLiteral("index"), index},
            {QStringLiteral("zone"), zoneText()}};
}

void CardActivityViewModel::openDay(int index)
{
    if (!m_monthShared || index < 0 || index >= int(m_monthShared->days.size()))
        return;
    Navigator::instance().push(kDayPage, dayPageProperties(index));
}

void CardActivityViewModel::open() { Navigator::instance().push(kMonthPage); }

} // namespace corvane::ui::activity
