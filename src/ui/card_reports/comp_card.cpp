/*
 * Turns one compensation into the map of texts, tones and bar progress that its card shows.
 * compCard() does the assembly, drawing on the status and rest-kind lookups here and on the shared
 * time formatters. It sets the same keys for each compensation, with an empty string where a line
 * does not apply, so the view can test for emptiness rather than for a missing key.
 */
#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_reports/comp_format.h"

#include <algorithm>

namespace corvane::ui::reports {

QString statusName(const QString &status)
{
    if (status == u"paid")
        return i18n::tr(QStringLiteral("Платена"));
    if (status == u"paid_late")
        return i18n::tr(QStringLiteral("Платена късно"));
    if (status == u"overdue")
        return i18n::tr(QStringLiteral("Просрочена"));
    // Any other status, unknown ones included, reads as a running deadline. statusTone() falls
    // back to blue in the same way, so a new status has to be added to both.
    return i18n::tr(QStringLiteral("Тече срокът"));
}

QString statusTone(const QString &status)
{
    if (status == u"paid")
        return QStringLiteral("green");
    if (status == u"paid_late")
        return QStringLiteral("orange");
    if (status == u"overdue")
        return QStringLiteral("error");
    return QStringLiteral("blue");
}

// Looks the kind up in a small table; a missing or unknown kind becomes the plain daily rest. The
// static table holds the source texts and translation happens at each call, so no translated text
// is frozen in it.
QString restKind(const std::optional<QString> &kind)
{
    static const std::pair<const char *, const char *> names[] = {
        {"weekly_regular", "седмична почивка"},
        {"weekly_reduced", "намалена седмична почивка"},
        {"long_daily", "дълга дневна почивка"},
        {"daily_split", "разделена дневна почивка (3 + 9 ч)"},
        {"daily_crew", "дневна почивка в екипаж"},
        {"daily_reduced", "намалена дневна почивка"}};
    for (const auto &[k, name] : names) {
        if (kind && *kind == QLatin1String(k))
            return i18n::tr(QString::fromUtf8(name));
    }
    return i18n::tr(QStringLiteral("дневна почивка"));
}

// `month` is the month the card is listed under, as "yyyy-MM"; it serves to decide whether the
// rest's own month must be named.
QVariantMap compCard(const tacho::Compensation &c, const QString &month)
{
    using i18n::tr;
    const QString tone = statusTone(c.status);
    const bool overdue = c.status == u"overdue";
    // The amount to be taken in one go: the joint sum where one is given, else this compensation's
    // own debt.
    const QString together = compHm(c.togetherMin.value_or(c.owedMin));
    QVariantMap card{{QStringLiteral("status"), statusName(c.status)},
                     {QStringLiteral("statusTone"), tone},
                     {QStringLiteral("period"), at(c.restStart) + QStringLiteral(" – ") + at(c.restEnd) + QStringLiteral(" (")
                                                    + compHm(c.restMin) + QLatin1Char(')')},
                     {QStringLiteral("owed"), compHm(c.owedMin)},
                     {QStringLiteral("paid"), compHm(c.paidMin)},
                     {QStringLiteral("left"), compHm(c.leftMin)}};

    QString fromMonth;
    // Names the month when the rest began in another one: a start of "2025-02-28T18:00" listed
    // under "2025-03" gets the February label. The length test keeps a truncated date from being
    // taken for a month.
    if (c.restStart.size() >= 7 && c.restStart.left(7) != month)
        fromMonth = tr(QStringLiteral("от {month}"), {{QStringLiteral("month"), activity::monthName(c.restStart.left(7))}});
    card[QStringLiteral("fromMonth")] = fromMonth;

    QString carried;
    // A rest can begin with time that repays an older debt, and that part does not count towards
    // the weekly rest. With 1800 minutes of rest and 180 carried, the text names 1620 minutes, 27
    // hours, as the weekly one.
    if (c.carriedMin > 0)
        carried = tr(QStringLiteral("В началото ѝ {carried} са компенсация за по-стара намалена почивка – седмичната е {weekly}."),
                     {{QStringLiteral("carried"), compHm(c.carriedMin)}, {QStringLiteral("weekly"), compHm(c.restMin - c.carriedMin)}});
    card[QStringLiteral("carried")] = carried;

    // While the next weekly rest is not yet known, the deadline is worded as "with the next one,
    // at the latest by" the date; otherwise the date stands alone.
    card[QStringLiteral("due")] = c.dueReason == u"next_weekly_rest" && !c.nextWeekly
                                      ? tr(QStringLiteral("със следващата седмична, най-късно {time}"), {{QStringLiteral("time"), due(c.dueBy)}})
                                      : due(c.dueBy);
    // A late payment keeps its deadline in the error tone, although its status tone is orange.
    card[QStringLiteral("dueTone")] = overdue || c.status == u"paid_late" ? QStringLiteral("error") : QString();

    card[QStringLiteral("pair")] =
        c.pair ? tr(QStringLiteral("Две поредни намалени: компенсациите им се взимат само заедно, със следващата седмична почивка – 45 ч + {together} за двете."),
                    {{QStringLiteral("together"), together}})
               : QString();

    QString paidAt, paidWith, paidNow;
    if (c.paidBy) {
        const tacho::CompRest &by = *c.paidBy;
        // Without a recorded payment time, the end of the paying rest is used.
        paidAt = at(c.paidAt.value_or(by.end));
        // Spells the payment out as a sum: the rest's base length plus the owed time. A rest still
        // running shows "now" in place of its end, and an unknown base is shown as zero minutes.
        paidWith = tr(QStringLiteral("с почивката {from} – {to} ({time}): {kind} {base} + {owed}"),
                      {{QStringLiteral("from"), at(by.start)},
                       {QStringLiteral("to"), by.current ? tr(QStringLiteral("сега")) : at(by.end)},
                       {QStringLiteral("time"), compHm(by.minutes)},
                       {QStringLiteral("kind"), restKind(by.kind)},
                       {QStringLiteral("base"), compHm(by.baseMin.value_or(0))},
                       {QStringLiteral("owed"), compHm(c.owedMin)}});
        if (by.current)
            paidNow = tr(QStringLiteral("Почиваш сега – компенсацията вече е взета."));
    }
    card[QStringLiteral("paidAt")] = paidAt;
    card[QStringLiteral("paidWith")] = paidWith;
    card[QStringLiteral("paidNow")] = paidNow;

    // An overpaid compensation still fills the bar only once.
    const double progress = c.owedMin == 0 ? 1.0 : std::clamp(double(c.paidMin) / double(c.owedMin), 0.0, 1.0);
    // Nothing owed counts as fully paid, which also avoids a division by zero. With 300 of 1200
    // minutes paid the bar stands at 0.25.
    card[QStringLiteral("progress")] = progress;
    // Until it is paid the bar has the error tone, even when the deadline is still running and the
    // status itself is blue.
    card[QStringLiteral("barTone")] = c.paid() ? tone : QStringLiteral("error");
    // Less than a minute left gets no tone; otherwise the colour tells a missed deadline from a
    // running one.
    card[QStringLiteral("leftTone")] = c.leftMin < 1 ? QString() : overdue ? QStringLiteral("error") : QStringLiteral("blue");

    QString closest, late;
    // Both texts quote the spare room of the nearest rest, so neither is built when that figure is
    // absent; the dereferences below rely on this test.
    if (c.closest && c.closest->roomMin) {
        const tacho::CompRest &near = *c.closest;
        // Compares with the joint amount, since a pair has to be repaid at once.
        if (!c.paid())
            closest = tr(QStringLiteral("Най-близо: почивката {from} ({time}) имаше {room} отгоре – трябват {owed} наведнъж."),
                         {{QStringLiteral("from"), at(near.start)},
                          {QStringLiteral("time"), compHm(near.minutes)},
                          {QStringLiteral("room"), compHm(*near.roomMin)},
                          {QStringLiteral("owed"), together}});
        // Here the comparison is with this compensation's own debt, not the joint amount used
        // above.
        if (c.status == u"paid_late")
            late = tr(QStringLiteral("В срок най-много: {room} отгоре на почивката {from} – трябваха {owed} наведнъж."),
                      {{QStringLiteral("room"), compHm(*near.roomMin)},
                       {QStringLiteral("from"), at(near.start)},
                       {QStringLiteral("owed"), compHm(c.owedMin)}});
    }
    card[QStringLiteral("closest")] = closest;
    card[QStringLiteral("late")] = late;
    return card;
}

} // namespace corvane::ui::reports
