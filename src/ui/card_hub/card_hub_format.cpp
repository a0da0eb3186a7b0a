/*
 * Turns the card analysis, the reports and the file list into ready texts and colours for the
 * tiles, the week rows, the file rows and the heading. The functions keep no state of their own:
 * the data and `now` come from the caller. Figures of the analysis pass through read, so one that
 * throws costs its own text and not the whole page. weeksBehind tells how far the analysis lags,
 * and the driving figures follow it, so that an earlier week's driving is not shown as this
 * week's.
 */
#include "ui/card_hub/card_hub_format.h"

#include "core/clock.h"
#include "i18n/tr.h"
#include "platform/app_paths.h"
#include "tacho/tacho_service.h"
#include "tacho/usage_tracker.h"
#include "tacho/vu_protocol.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_reports/comp_format.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/log.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace corvane::ui::cardhub {

namespace {

QDateTime local(const QDateTime &time) { return time.toTimeZone(Clock::instance().localZone()); }

// A figure of the analysis, or none when its member is of the wrong kind (logged).
template<class T>
std::optional<T> read(const char *what, const std::function<T()> &get)
{
    // The call has to happen inside the try, hence a function and not a value. Where T is itself
    // optional, the outer none means unreadable and the inner none means the analysis has no such
    // figure.
    try {
        return get();
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "card analysis:" << what << "unreadable:" << e.what();
        return std::nullopt;
    }
}

// Rounds to the nearest: 1536 bytes give 2, and 500 give 0.
QString kbOf(int bytes) { return QString::number(std::lround(bytes / 1024.0)); }

// Whole weeks from the analysis's week to the week of `now`: its "week" start, else the week of its
// "as_of". 0 when it names neither, or a week after this one (a clock behind the server's).
int weeksBehind(const tacho::CardAnalysis &a, const QDateTime &now)
{
    // value_or flattens the nested optional, so an unreadable week start falls back to "as_of"
    // just like an absent one.
    std::optional<QDateTime> week = read<std::optional<QDateTime>>("week start", [&] { return a.weekStart(); })
                                        .value_or(std::nullopt);
    if (!week)
        week = read<std::optional<QDateTime>>("as of", [&] { return a.asOf(); }).value_or(std::nullopt);
    if (!week)
        return 0;
    // Both times are taken to the start of their week first, so the days between are whole weeks:
    // 14 days give 2.
    return int(std::max<qint64>(tacho::weekStart(*week).daysTo(tacho::weekStart(now)) / 7, 0));
}

// The driving of this week, and of this and the week before, from what an analysis `behind` weeks
// old knows of them.
std::optional<int> weekDriving(const tacho::CardAnalysis &a, int behind)
{
    // An analysis from an earlier week holds no driving of this one, so the figure is 0; none is
    // kept for an unreadable figure.
    if (behind > 0)
        return 0;
    return read<int>("week driving", [&] { return a.weekDrivingMin(); });
}

std::optional<int> twoWeekDriving(const tacho::CardAnalysis &a, int behind)
{
    if (behind == 0)
        return read<int>("two-week driving", [&] { return a.twoWeekDrivingMin(); });
    // One week on, the analysis's own week has become the week before. With 2400 minutes in its
    // week and 4000 in its two weeks, the result is 4000 at 0 behind, 2400 at 1, and 0 from 2 on.
    if (behind == 1)
        return read<int>("week driving", [&] { return a.weekDrivingMin(); });
    return 0;
}

} // namespace

// Gives the colour as text with the alpha first: 0xFFEF6C00 becomes "#ffef6c00".
QString fixed(QRgb argb) { return QColor::fromRgba(argb).name(QColor::HexArgb); }

QString d(const QDateTime &time) { return local(time).toString(QStringLiteral("dd.MM.yyyy")); }

QString dt(const std::optional<QDateTime> &time)
{
    if (!time || !time->isValid())
        return QStringLiteral("—");
    return local(*time).toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString km(qint64 km) { return i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), activity::km(km)}}); }

// Rethrows the stored exception to sort it by its type. Handlers are tried from the top, so the
// general ones must stay last. `failure` must not be null: std::rethrow_exception has no defined
// behaviour for that.
QString downloadError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const tacho::VuTimeout &e) {
        if (e.phase() == u"start")
            return i18n::tr(QStringLiteral("Тахографът не отговори. Провери дали контактът е включен, и затвори другите "
                                           "приложения за тахографа (напр. VDO, Kestrava)."));
        if (e.phase() == u"card")
            return i18n::tr(QStringLiteral("Тахографът не започна да праща картата. Опитай пак."));
        // Any phase other than the two above ends here, with the bytes so far: 20480 are shown as
        // 20 KB.
        return i18n::tr(QStringLiteral("Тахографът спря да праща картата при {kb} KB. Опитай пак."),
                        {{QStringLiteral("kb"), kbOf(e.bytes())}});
    } catch (const tacho::VuRefused &e) {
        if (e.nrc() == 0x22)
            return i18n::tr(QStringLiteral("Тахографът отказа сега. Провери дали картата е вътре и контактът е включен, "
                                           "и затвори другите приложения за тахографа (напр. VDO)."));
        return i18n::tr(QStringLiteral("Тахографът отказа: {why}"), {{QStringLiteral("why"), tacho::vuNrcName(e.nrc())}});
    } catch (const tacho::TachoStateError &e) {
        return i18n::tr(QStringLiteral("Свалянето не стана: {error}"), {{QStringLiteral("error"), e.message()}});
    } catch (const std::exception &e) {
        return i18n::tr(QStringLiteral("Свалянето не стана: {error}"), {{QStringLiteral("error"), QString::fromUtf8(e.what())}});
    } catch (...) {
        // Takes what does not derive from std::exception; there is no message to read, so "?"
        // stands in for it.
        return i18n::tr(QStringLiteral("Свалянето не стана: {error}"), {{QStringLiteral("error"), QStringLiteral("?")}});
    }
}

QVariantMap Tile::toMap() const
{
    return {{QStringLiteral("id"), id},       {QStringLiteral("icon"), icon}, {QStringLiteral("title"), title},
            {QStringLiteral("value"), value}, {QStringLiteral("note"), note}, {QStringLiteral("color"), color}};
}

// The dash stays when there is no analysis or its figure is unreadable. An analysis from an
// earlier week shows zero driving instead.
Tile activitiesTile(const std::optional<tacho::CardAnalysis> &analysis, const QDateTime &now)
{
    Tile t{QStringLiteral("activities"), QStringLiteral("view_timeline"), i18n::tr(QStringLiteral("Дейности")),
           QStringLiteral("—"), i18n::tr(QStringLiteral("каране тази седмица")), QString()};
    if (analysis) {
        if (auto min = weekDriving(*analysis, weeksBehind(*analysis, now)))
            t.value = dashboard::dur(*min);
    }
    return t;
}

Tile infringementsTile(const std::optional<tacho::InfringementReport> &report)
{
    Tile t{QStringLiteral("infringements"), QStringLiteral("gavel"), i18n::tr(QStringLiteral("Нарушения")),
           QStringLiteral("—"), QString(), QString()};
    // Without a card in the report the tile keeps the dash, with no note and no colour, so it does
    // not pass for a count of none.
    if (!report || !report->hasCard())
        return t;
    const tacho::InfringementTotals recent = report->recentTotals();
    t.value = recent.total == 0 ? i18n::tr(QStringLiteral("Няма")) : QString::number(recent.total);
    t.note = i18n::tr(QStringLiteral("за последните {n} дни"), {{QStringLiteral("n"), report->recentDays()}});
    // The worst kind present decides, not the largest count: 1 MSI beside 5 SI gives kError.
    // Infringements of none of the three kinds still get the third colour, and the last one is for
    // a total of 0.
    if (recent.of(QStringLiteral("MSI")) + recent.of(QStringLiteral("VSI")) >= 1)
        t.color = kError;
    else if (recent.of(QStringLiteral("SI")) >= 1)
        t.color = fixed(0xFFEF6C00);
    else if (recent.total >= 1)
        t.color = fixed(0xFFFF8F00);
    else
        t.color = fixed(0xFF388E3C);
    return t;
}

Tile compensationsTile(const std::optional<tacho::Kept<tacho::CompCalendar>> &calendar)
{
    Tile t{QStringLiteral("compensations"), QStringLiteral("restore"), i18n::tr(QStringLiteral("Компенсации")),
           QStringLiteral("—"), QString(), QString()};
    if (!calendar)
        return t;
    const tacho::CompCalendar &c = calendar->data;
    t.value = c.leftMin > 0 ? reports::compHm(c.leftMin) : i18n::tr(QStringLiteral("Нищо"));
    // Anything overdue comes before the next due date, in the note and in the colour alike.
    if (c.overdue >= 1)
        t.note = i18n::tr(QStringLiteral("Просрочени: {n}"), {{QStringLiteral("n"), c.overdue}});
    else if (c.leftMin > 0 && c.nextDueBy)
        t.note = i18n::tr(QStringLiteral("дължиш до {time}"), {{QStringLiteral("time"), reports::due(*c.nextDueBy)}});
    else
        t.note = i18n::tr(QStringLiteral("не дължиш"));
    t.color = c.overdue >= 1 ? kError : c.leftMin > 0 ? fixed(0xFFEF6C00) : fixed(0xFF388E3C);
    return t;
}

Tile travelTile(const std::optional<tacho::TravelReport> &report)
{
    Tile t{QStringLiteral("travel"), QStringLiteral("public"), i18n::tr(QStringLiteral("Къде съм бил")),
           QStringLiteral("—"), QString(), QString()};
    if (!report)
        return t;
    t.value = QString::number(report->countryCount);
    t.note = (report->countryCount == 1 ? i18n::tr(QStringLiteral("държава")) : i18n::tr(QStringLiteral("държави")))
             + QStringLiteral(" · ") + km(report->km);
    return t;
}

QVariantMap WeekRow::toMap() const
{
    return {{QStringLiteral("icon"), icon}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value},
            {QStringLiteral("color"), color}};
}

// Each row is added on its own, so a figure that cannot be read leaves out its row alone.
QList<WeekRow> weekRows(const tacho::CardAnalysis &a, const QDateTime &now)
{
    using dashboard::dur;
    QList<WeekRow> rows;
    const int behind = weeksBehind(a, now);
    // The count belongs to one week, so an analysis from an earlier week gives 0 without being
    // read.
    const auto extended = behind > 0 ? std::optional<qsizetype>(0)
                                     : read<qsizetype>("extended days", [&] { return a.extendedDays().size(); });
    if (auto n = extended)
        rows.append({QStringLiteral("timer"), i18n::tr(QStringLiteral("10 ч каране тази седмица")),
                     QString::number(*n) + QStringLiteral(" / 2"), *n >= 2 ? kError : QString()});
    // Not set to 0 by `behind`: by its label this count runs from the last weekly rest, not from
    // the start of the calendar week.
    if (auto n = read<qsizetype>("reduced daily rests", [&] { return a.reducedDailyRests().size(); }))
        rows.append({QStringLiteral("bed"), i18n::tr(QStringLiteral("9 ч почивки след седмичната")),
                     QString::number(*n) + QStringLiteral(" / 3"), *n >= 3 ? kError : QString()});
    // The limits are in minutes: 3360 is 56 hours, and 5400 in the next row is 90. Neither row
    // takes a colour past its limit.
    if (auto min = weekDriving(a, behind))
        rows.append({QStringLiteral("directions_car"), i18n::tr(QStringLiteral("Каране тази седмица")),
                     dur(*min) + QStringLiteral(" / ") + dur(3360), QString()});
    if (auto min = twoWeekDriving(a, behind))
        rows.append({QStringLiteral("calendar_today"), i18n::tr(QStringLiteral("Каране за 2 седмици")),
                     dur(*min) + QStringLiteral(" / ") + dur(5400), QString()});
    const auto rest = read<std::optional<tacho::CardRest>>("last weekly rest", [&] { return a.lastWeeklyRest(); });
    if (rest && *rest) {
        const tacho::CardRest &r = **rest;
        rows.append({QStringLiteral("weekend"),
                     r.reduced ? i18n::tr(QStringLiteral("Последна седмична: намалена"))
                               : i18n::tr(QStringLiteral("Последна седмична: редовна")),
                     dur(r.minutes) + QStringLiteral(" · ") + d(r.end), QString()});
    }
    return rows;
}

QVariantMap FileRow::toMap() const
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("sent"), sent}};
}

// An empty holder counts as none, and the file name takes its place. CardFilesModel builds its
// titles and subtitles here too, so both lists read the same.
FileRow fileRow(const tacho::TachoFile &file)
{
    const QString name = file.holder && !file.holder->isEmpty() ? *file.holder : AppPaths::fileName(file.path);
    return {name,
            dt(file.at) + QStringLiteral(" · ")
                + (file.sent ? i18n::tr(QStringLiteral("на сървъра")) : i18n::tr(QStringLiteral("чака интернет"))),
            file.sent};
}

FilesCard filesHeading(qsizetype count, qsizetype unsent)
{
    FilesCard card;
    card.allSent = unsent == 0;
    card.title = i18n::tr(QStringLiteral("Свалени файлове ({n})"), {{QStringLiteral("n"), qint64(count)}});
    if (unsent > 0)
        card.subtitle = i18n::tr(QStringLiteral("{n} чакат интернет"), {{QStringLiteral("n"), qint64(unsent)}});
    return card;
}

FilesCard filesCard(const QList<tacho::TachoFile> &files)
{
    const auto unsent = std::count_if(files.cbegin(), files.cend(), [](const tacho::TachoFile &f) { return !f.sent; });
    FilesCard card = filesHeading(files.size(), unsent);
    for (const tacho::TachoFile &f : files)
        card.rows.append(fileRow(f));
    return card;
}

Header header(const std::optional<tacho::CardAnalysis> &analysis, const std::optional<QString> &holder,
              const QList<tacho::TachoFile> &files, const QDateTime &now)
{
    Header h;
    // The caller's holder goes first, then that of the first file; the holders of later files are
    // not looked at.
    if (holder)
        h.title = *holder;
    else if (!files.isEmpty() && files.first().holder)
        h.title = *files.first().holder;
    else
        h.title = i18n::tr(QStringLiteral("Карта на водача"));

    const std::optional<QDateTime> asOf = analysis ? read<std::optional<QDateTime>>("as of", [&] { return analysis->asOf(); })
                                                         .value_or(std::nullopt)
                                                   : std::nullopt;
    h.subtitle = asOf ? i18n::tr(QStringLiteral("Данните до {date}"), {{QStringLiteral("date"), dt(*asOf)}})
                      : i18n::tr(QStringLiteral("Картата още не е сваляна"));
    if (!analysis)
        return h;
    const auto dueAt = read<std::optional<QDateTime>>("next download", [&] { return analysis->nextDownloadDue(); });
    if (dueAt && *dueAt) {
        h.due = d(**dueAt);
        // Compares points in time, so the zone does not matter here; just the date shown is local.
        h.dueLate = **dueAt < now;
    }
    const auto expiry = read<std::optional<QDateTime>>("card expiry", [&] { return analysis->cardExpiry(); });
    if (expiry && *expiry) {
        // The expiry is a calendar date (midnight UTC); whole days from today's local date.
        h.expiry = (*expiry)->toUTC().date().toString(QStringLiteral("dd.MM.yyyy"));
        // With 59 days left the expiry is soon, with 60 it is not; a card already expired gives a
        // negative number and counts as soon too. Both uses stay in UTC because midnight UTC falls
        // on the day before in zones to the west.
        h.expirySoon = local(now).date().daysTo((*expiry)->toUTC().date()) < 60;
    }
    return h;
}

} // namespace corvane::ui::cardhub
