/*
 * Turns the server's status and type codes into translated labels and colours, and times into
 * short text. The table functions map code to label, and labelOr looks one up with the code as
 * fallback. The Labels methods at the end are thin wrappers for QML that call the free functions
 * of the same name. Times from QML first pass through localTime, which moves them to the clock's
 * zone, because the formatters print date and time fields without converting.
 */
#include "ui/labels.h"

#include "i18n/tr.h"

namespace corvane::ui {

namespace {

// Pads to at least two digits: 7 gives "07", while 12 stays "12".
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString clockTime(const QDateTime &t) { return two(t.time().hour()) + u':' + two(t.time().minute()); }

} // namespace

// A status added here or in stopStatus also needs a branch in statusColor, or it shows grey.
LabelTable taskStatus()
{
    return {
        {QStringLiteral("draft"), i18n::tr(QStringLiteral("Чернова"))},
        {QStringLiteral("assigned"), i18n::tr(QStringLiteral("Нова"))},
        {QStringLiteral("accepted"), i18n::tr(QStringLiteral("Приета"))},
        {QStringLiteral("in_progress"), i18n::tr(QStringLiteral("В процес"))},
        {QStringLiteral("completed"), i18n::tr(QStringLiteral("Завършена"))},
        {QStringLiteral("cancelled"), i18n::tr(QStringLiteral("Анулирана"))},
    };
}

LabelTable stopStatus()
{
    return {
        {QStringLiteral("pending"), i18n::tr(QStringLiteral("Чака"))},
        {QStringLiteral("en_route"), i18n::tr(QStringLiteral("На път"))},
        {QStringLiteral("arrived"), i18n::tr(QStringLiteral("Пристигнал"))},
        {QStringLiteral("working"), i18n::tr(QStringLiteral("Товари / разтоварва"))},
        {QStringLiteral("done"), i18n::tr(QStringLiteral("Готово"))},
        {QStringLiteral("skipped"), i18n::tr(QStringLiteral("Пропусната"))},
    };
}

LabelTable stopType()
{
    return {
        {QStringLiteral("load"), i18n::tr(QStringLiteral("Товарене"))},
        {QStringLiteral("unload"), i18n::tr(QStringLiteral("Разтоварване"))},
        {QStringLiteral("waypoint"), i18n::tr(QStringLiteral("Междинна"))},
        {QStringLiteral("service"), i18n::tr(QStringLiteral("Сервиз"))},
        {QStringLiteral("border"), i18n::tr(QStringLiteral("Граница"))},
        {QStringLiteral("other"), i18n::tr(QStringLiteral("Друго"))},
    };
}

// "other" reads differently here than in stopType, so a code must be looked up in the table of its
// own kind.
LabelTable docType()
{
    return {
        {QStringLiteral("cmr"), i18n::tr(QStringLiteral("ЧМР"))},
        {QStringLiteral("delivery_note"), i18n::tr(QStringLiteral("Стокова разписка"))},
        {QStringLiteral("photo"), i18n::tr(QStringLiteral("Снимка"))},
        {QStringLiteral("seal"), i18n::tr(QStringLiteral("Пломба"))},
        {QStringLiteral("signature"), i18n::tr(QStringLiteral("Подпис"))},
        {QStringLiteral("other"), i18n::tr(QStringLiteral("Документ"))},
    };
}

QString labelOr(const LabelTable &table, const QString &code) { return table.value(code, code); }

// Task and stop codes do not overlap, so one chain serves both; draft, pending and skipped fall
// through to grey like unknown codes.
QColor statusColor(const QString &code)
{
    // The main shades of the standard Material palette.
    static const QColor blue(0x21, 0x96, 0xF3), orange(0xFF, 0x98, 0x00), green(0x4C, 0xAF, 0x50),
        red(0xF4, 0x43, 0x36), grey(0x9E, 0x9E, 0x9E);
    if (code == u"assigned" || code == u"accepted" || code == u"en_route")
        return blue;
    if (code == u"in_progress" || code == u"arrived" || code == u"working")
        return orange;
    if (code == u"completed" || code == u"done")
        return green;
    if (code == u"cancelled")
        return red;
    return grey;
}

QString fmtTime(const std::optional<QDateTime> &t)
{
    if (!t || !t->isValid())
        return QStringLiteral("—");
    return two(t->date().day()) + u'.' + two(t->date().month()) + u' ' + clockTime(*t);
}

QString fmtDateTime(const QDateTime &t, const Clock &clock)
{
    if (!t.isValid())
        return QStringLiteral("—");
    const QString time = clockTime(t);
    // Compares calendar dates, so t must already be in the clock's local zone: 23:30 UTC is 01:30
    // the next day at UTC+2.
    if (t.date() == clock.nowLocal().date())
        return i18n::tr(QStringLiteral("днес {time}"), {{QStringLiteral("time"), time}});
    return two(t.date().day()) + u'.' + two(t.date().month()) + u'.' + QString::number(t.date().year()) + u' '
        + time;
}

// The ui:: prefix is needed in these wrappers: inside the class the bare name finds the method, so
// statusColor would call itself.
QString Labels::taskStatus(const QString &code) const { return labelOr(ui::taskStatus(), code); }
QString Labels::stopStatus(const QString &code) const { return labelOr(ui::stopStatus(), code); }
QString Labels::stopType(const QString &code) const { return labelOr(ui::stopType(), code); }
QString Labels::docType(const QString &code) const { return labelOr(ui::docType(), code); }
QColor Labels::statusColor(const QString &code) const { return ui::statusColor(code); }

// QML hands over absolute times (or null / undefined for none); both formats show them in the
// clock's local zone.
namespace {

std::optional<QDateTime> localTime(const QVariant &t)
{
    // The type is checked before converting, so text that looks like a date counts as no time.
    if (t.metaType().id() != QMetaType::QDateTime || !t.toDateTime().isValid())
        return std::nullopt;
    return t.toDateTime().toTimeZone(Clock::instance().localZone());
}

} // namespace

QString Labels::fmtTime(const QVariant &t) const { return ui::fmtTime(localTime(t)); }

// An absent time becomes a default QDateTime, which is invalid and prints as a dash.
QString Labels::fmtDateTime(const QVariant &t) const { return ui::fmtDateTime(localTime(t).value_or(QDateTime())); }

} // namespace corvane::ui
