/*
 * Serves the day page from one shared, read-only month: index() picks the day, day() looks it up,
 * and the getters format its fields into texts and row lists on each read. Without a month, or
 * with an index outside it, day() is null and the getters that need a day return empty values.
 * Moves to another day end in go(), which also drops the selected stretch. Changes are announced
 * by the single signal updated(), so bindings to it are read again together.
 */
#include "ui/card_activity_screen/card_day_model.h"

#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_activity_screen/activity_look.h"
#include "ui/card_activity_screen/card_activity_model.h"
#include "ui/card_activity_screen/day_bar.h"

#include <QFile>

namespace corvane::ui::activity {

namespace {

QString kmText(qint64 n) { return i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), km(n)}}); }

// A clock or date-time text of an incident: a full date-time shortened, anything up to 5 long as is.
QString incidentTime(const QString &t) { return t.size() > 5 ? shortDateTime(t) : t; }

// The {name, value} shape shared by the details sheet and the vehicle list.
QVariantMap row(const QString &name, const QString &value)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("value"), value}};
}

} // namespace

std::optional<int> flingTarget(int index, int count, double speed)
{
    // Both limits are strict. On day 0 of 3, a speed of 400 gives 1, while 300 gives none, and so
    // does -400, as no newer day exists.
    if (speed > 300 && index < count - 1)
        return index + 1;
    if (speed < -300 && index > 0)
        return index - 1;
    return std::nullopt;
}

CardDayViewModel::CardDayViewModel(QObject *parent) : QObject(parent) {}

QVariant CardDayViewModel::monthRef() const { return QVariant::fromValue(MonthRef{m_month}); }

// A variant that holds something else yields a default MonthRef, whose month is null, and the page
// then shows no day.
void CardDayViewModel::setMonthRef(const QVariant &ref) { setMonth(ref.value<MonthRef>().month); }

void CardDayViewModel::setMonth(std::shared_ptr<const tacho::ActivityMonth> month)
{
    // Month, start index and zone arrive through separate setters, each emitting, so the getters
    // must cope with a state where only some are set.
    m_month = std::move(month);
    emit updated();
}

void CardDayViewModel::setStartIndex(int index)
{
    // Counts only until the first move: with start 4, older() stores 5 in m_i, and a later start
    // index no longer changes the day shown.
    m_start = index;
    emit updated();
}

void CardDayViewModel::setZone(const QString &zone)
{
    m_zone = zone;
    emit updated();
}

const tacho::ActivityDay *CardDayViewModel::day() const
{
    // The pointer leads into m_month, so it is valid only while that month is held; callers use it
    // at once and do not store it.
    const int i = index();
    return m_month && i >= 0 && i < count() ? &m_month->days[std::size_t(i)] : nullptr;
}

QString CardDayViewModel::title() const
{
    const auto *d = day();
    return d ? weekday(d->date) + QStringLiteral(", ") + dmy(d->date) : QString();
}

QString CardDayViewModel::date() const { return day() ? day()->date : QString(); }

QString CardDayViewModel::tz() const { return m_month ? m_month->tz : QString(); }

QString CardDayViewModel::zoneLine() const
{
    return i18n::tr(QStringLiteral("Време: {zone}"), {{QStringLiteral("zone"), m_zone}});
}

// Without a month this is 0 < -1, false, because count() is a signed int.
bool CardDayViewModel::canOlder() const { return index() < count() - 1; }

QVariant CardDayViewModel::bar() const
{
    const auto *d = day();
    // The pointer aims at the day but owns a share of the month, so a bar keeps its data even when
    // this model gets another month.
    return d ? QVariant::fromValue(DayRef{std::shared_ptr<const tacho::ActivityDay>(m_month, d)}) : QVariant();
}

QVariantList CardDayViewModel::legend() const
{
    QVariantList out;
    if (!m_month)
        return out;
    for (const auto &l : m_month->legend)
        out << QVariantMap{{QStringLiteral("kind"), l.kind},
                           {QStringLiteral("manual"), l.manual},
                           {QStringLiteral("label"), l.label}};
    return out;
}

QString CardDayViewModel::incompleteNote() const
{
    const auto *d = day();
    if (!d || d->complete)
        return {};
    return i18n::tr(QStringLiteral(
        "За част от деня няма данни: преди първия ден на картата или след последното сваляне."));
}

QVariantList CardDayViewModel::totals() const
{
    QVariantList out;
    if (const auto *d = day())
        for (const auto &t : d->totals)
            out << QVariantMap{{QStringLiteral("kind"), t.kind},   {QStringLiteral("manual"), t.manual},
                               {QStringLiteral("part"), t.part},   {QStringLiteral("label"), t.label},
                               {QStringLiteral("value"), hm(t.minutes)}};
    return out;
}

QVariantList CardDayViewModel::log() const
{
    QVariantList out;
    const auto *d = day();
    if (!d)
        return out;
    // Null only before the first stretch; afterwards it points at the previous stretch's label,
    // which may itself be empty. That tells "no stretch yet" from "a stretch without a vehicle".
    const std::optional<QString> *previous = nullptr;
    for (std::size_t i = 0; i < d->segments.size(); ++i) {
        const auto &s = d->segments[i];
        // The vehicle is named only where it changes: stretches with A, A, none, A show A, blank,
        // blank, A. The gap makes A appear again.
        const bool showVehicle = s.vehicleLabel && (!previous || *previous != s.vehicleLabel);
        out << QVariantMap{{QStringLiteral("index"), int(i)},
                           {QStringLiteral("kind"), s.kind},
                           {QStringLiteral("manual"), s.manual},
                           {QStringLiteral("span"), s.from + QStringLiteral(" – ") + s.to},
                           {QStringLiteral("icon"), activityIcon(s.kind)},
                           {QStringLiteral("label"), s.label},
                           {QStringLiteral("vehicle"), showVehicle ? *s.vehicleLabel : QString()},
                           {QStringLiteral("value"), hm(s.minutes)}};
        previous = &s.vehicleLabel;
    }
    return out;
}

// Tests that the figure is known, not that it is above zero: a day with 0 km still shows its km
// section, though the month summary leaves 0 out.
bool CardDayViewModel::hasKm() const { return day() && day()->km; }

QString CardDayViewModel::kmTitle() const
{
    if (!hasKm())
        return {};
    return day()->kmComplete ? i18n::tr(QStringLiteral("За деня по картата"))
                             : i18n::tr(QStringLiteral("По картата до свалянето"));
}

QString CardDayViewModel::kmValue() const { return hasKm() ? kmText(*day()->km) : QString(); }

QVariantList CardDayViewModel::vehicles() const
{
    QVariantList out;
    // Vehicle rows belong to the km section and are left out with it, even when the day lists
    // vehicles.
    if (!hasKm())
        return out;
    for (const auto &v : day()->vehicles) {
        QString text = v.label ? *v.label : QStringLiteral("—");
        // The odometer range needs both readings. The distance on the right is a field of its own,
        // so a row can show a range and still a dash for the distance.
        if (v.fromKm && v.toKm)
            text += QStringLiteral(" · ") + km(*v.fromKm) + QStringLiteral(" – ") + km(*v.toKm);
        out << row(text, v.km ? kmText(*v.km) : QStringLiteral("—"));
    }
    return out;
}

QString CardDayViewModel::utcNote() const
{
    // Compares the month's own zone, not m_zone, which is display text. In UTC the shown day and
    // the day of the km are the same, so the note would add nothing.
    if (!hasKm() || tz() == u"UTC")
        return {};
    return i18n::tr(QStringLiteral("Километрите са за UTC деня {date}, както ги брои тахографът."),
                    {{QStringLiteral("date"), dm(day()->date)}});
}

QVariantList CardDayViewModel::places() const
{
    QVariantList out;
    if (const auto *d = day())
        for (const auto &p : d->places) {
            QStringList sub;
            if (p.countryCode)
                sub << *p.countryCode;
            if (p.odometerKm)
                sub << kmText(*p.odometerKm);
            // One coordinate alone is of no use, so both are needed. Four decimals are kept:
            // 42.69771 becomes 42.6977, about 11 m in latitude.
            if (p.lat && p.lng)
                sub << QString::number(*p.lat, 'f', 4) + QStringLiteral(", ") + QString::number(*p.lng, 'f', 4);
            out << QVariantMap{{QStringLiteral("title"), p.time + QStringLiteral(" · ") + p.label},
                               {QStringLiteral("subtitle"), sub.join(QStringLiteral(" · "))}};
        }
    return out;
}

QVariantList CardDayViewModel::incidents() const
{
    QVariantList out;
    if (const auto *d = day())
        for (const auto &i : d->incidents) {
            QString sub = i.to ? incidentTime(i.from) + QStringLiteral(" – ") + incidentTime(*i.to) : i.from;
            if (i.vehicleLabel)
                sub += QStringLiteral(" · ") + *i.vehicleLabel;
            out << QVariantMap{{QStringLiteral("fault"), i.fault},
                               {QStringLiteral("title"), i.label},
                               {QStringLiteral("subtitle"), sub}};
        }
    return out;
}

QString CardDayViewModel::sourcesLine() const
{
    const auto *d = day();
    // Without a known download there is no time to name, so the whole line is left out.
    if (!d || d->sources.empty())
        return {};
    QStringList times;
    for (const QDateTime &t : d->sources)
        times << phoneTime(t);
    return i18n::tr(QStringLiteral("От свалянето на картата на {time}"),
                    {{QStringLiteral("time"), times.join(QStringLiteral(", "))}});
}

void CardDayViewModel::go(int index)
{
    // A request outside the month is ignored completely: the day and the selected stretch both
    // stay.
    if (index < 0 || index >= count())
        return;
    m_i = index;
    // A stretch index has meaning only within its own day; kept, it would mark an unrelated
    // stretch of the new one.
    m_selected = -1;
    emit updated();
}

void CardDayViewModel::older()
{
    if (canOlder())
        go(index() + 1);
}

void CardDayViewModel::newer()
{
    if (canNewer())
        go(index() - 1);
}

void CardDayViewModel::fling(double speed)
{
    // No target, from a slow drag or at either end of the month, leaves the page as it is.
    if (const auto target = flingTarget(index(), count(), speed))
        go(*target);
}

void CardDayViewModel::select(int segment)
{
    // Selecting the same stretch again emits nothing, which spares the page a full re-read. The
    // index is not checked here; details() does its own check.
    if (m_selected == segment)
        return;
    m_selected = segment;
    emit updated();
}

QVariantMap CardDayViewModel::details(int segment) const
{
    const auto *d = day();
    if (!d || segment < 0 || segment >= int(d->segments.size()))
        return {};
    const auto &s = d->segments[std::size_t(segment)];
    QVariantList rows;
    rows << row(i18n::tr(QStringLiteral("От – до")), s.from + QStringLiteral(" – ") + s.to);
    rows << row(i18n::tr(QStringLiteral("Продължителност")), hm(s.minutes));
    // The whole stretch has its own ends and length, which can differ from those in the rows
    // above. Its ends go through shortDateTime, while from and to are shown as they come.
    if (s.whole)
        rows << row(i18n::tr(QStringLiteral("Цялото")), shortDateTime(s.whole->from) + QStringLiteral(" – ")
                                                            + shortDateTime(s.whole->to) + QStringLiteral(" · ")
                                                            + hm(s.whole->minutes));
    // An inserted card is tested first, so the manual wording appears only for a stretch with the
    // card out. Stretches of kind "none" get no card row.
    if (s.kind != u"none")
        rows << row(i18n::tr(QStringLiteral("Картата")),
                    s.cardInserted ? i18n::tr(QStringLiteral("в тахографа"))
                    : s.manual     ? i18n::tr(QStringLiteral("извън тахографа, въведено ръчно"))
                                   : i18n::tr(QStringLiteral("извън тахографа")));
    // Vehicle, slot and crew are optional, so the number of rows varies between stretches.
    if (s.vehicleLabel)
        rows << row(i18n::tr(QStringLiteral("Камион")), *s.vehicleLabel);
    if (s.slotLabel)
        rows << row(i18n::tr(QStringLiteral("Слот")), *s.slotLabel);
    if (s.crewLabel)
        rows << row(i18n::tr(QStringLiteral("Екипаж")), *s.crewLabel);
    return {{QStringLiteral("kind"), s.kind},
            {QStringLiteral("manual"), s.manual},
            {QStringLiteral("label"), s.label},
            {QStringLiteral("rows"), rows}};
}

QUrl CardDayViewModel::marksSource()
{
    // The card report views sit above this module; they are there when the app links them.
    static const QString file = QStringLiteral("/qt/qml/Corvane/CardReports/DayMarks.qml");
    // Looked up once and kept for the life of the process, in line with the CONSTANT property.
    // QFile names the resource as ":/…" and QUrl as "qrc:/…", hence the two prefixes on one path.
    static const QUrl source = QFile::exists(QLatin1Char(':') + file) ? QUrl(QStringLiteral("qrc:") + file) : QUrl();
    return source;
}

} // namespace corvane::ui::activity
