/*
 * Reads typed values out of the server's infringement answer. The report holds the answer object
 * and builds its months, days and items from it anew at each call, so nothing has to be kept in
 * step with the data. Building goes from month to day to item, and an item keeps its own JSON
 * object and reads a member only when asked. Totals are the exception: their counts are taken out
 * once, when the totals are built.
 */
#include "tacho/infringement_report.h"

#include "tacho/report_cache.h"

namespace corvane::tacho {

using namespace report;

namespace {

const QString kDash = QStringLiteral("—");

std::vector<InfringementItem> itemsOf(const Json &day)
{
    std::vector<InfringementItem> items;
    // The reference is not const so that the object can be moved into its item instead of being
    // copied; the item then owns it.
    for (Json &o : maps(day, "infringements"))
        items.emplace_back(std::move(o));
    return items;
}

InfringementDay infringementDayOf(const Json &o) { return {text(o, "date"), text(o, "label"), itemsOf(o)}; }

InfringementMonth monthOf(const Json &o)
{
    // The month's totals are the server's own figures, not a sum over the days added below.
    InfringementMonth m{text(o, "month"), text(o, "label"), InfringementTotals::fromJson(objectOr(o, "totals")), {}};
    for (const Json &d : maps(o, "days"))
        m.days.push_back(infringementDayOf(d));
    return m;
}

} // namespace

InfringementTotals InfringementTotals::fromJson(const Json &value)
{
    InfringementTotals t;
    t.total = toInt(value, "total");
    // The fixed list gives an entry for each of the five codes in this order, whatever the object
    // holds; other codes in it are not read.
    for (const char *code : {"MSI", "VSI", "SI", "MI", "none"})
        t.byCategory.emplace_back(QString::fromLatin1(code), toInt(value, code));
    return t;
}

qint64 InfringementTotals::of(const std::optional<QString> &code) const
{
    // An item without a category is counted under "none", so its optional category can be passed
    // here as it is.
    const QString wanted = code.value_or(QStringLiteral("none"));
    for (const auto &[name, count] : byCategory) {
        if (name == wanted)
            return count;
    }
    return 0;
}

QString InfringementItem::id() const { return text(m_object, "id"); }
QString InfringementItem::title() const { return optText(m_object, "title").value_or(rule()); }
QString InfringementItem::rule() const { return text(m_object, "rule"); }
std::optional<QString> InfringementItem::category() const { return optText(m_object, "category"); }
// The dash gives a narrow column something to show when there is no short label.
QString InfringementItem::categoryShort() const { return text(m_object, "category_short", kDash); }
QString InfringementItem::categoryLabel() const { return text(m_object, "category_label"); }
std::optional<QString> InfringementItem::band() const { return optText(m_object, "band"); }
std::optional<QString> InfringementItem::rowLabel() const { return optText(m_object, "row_label"); }
std::optional<QString> InfringementItem::basis() const { return optText(m_object, "basis"); }
std::optional<QString> InfringementItem::type() const { return optText(m_object, "type"); }
std::optional<QString> InfringementItem::note() const { return optText(m_object, "note"); }
std::optional<QString> InfringementItem::atLocal() const { return optText(m_object, "at_local"); }
std::optional<QString> InfringementItem::fromLocal() const { return optText(m_object, "from_local"); }
std::optional<QString> InfringementItem::toLocal() const { return optText(m_object, "to_local"); }
qint64 InfringementItem::valueMin() const { return toInt(m_object, "value_min"); }
std::optional<QString> InfringementItem::valueLabel() const { return optText(m_object, "value_label"); }
// Optional, unlike the value and the excess, so a caller can tell a missing limit from a limit of
// 0.
std::optional<qint64> InfringementItem::limitMin() const { return intOrNull(m_object, "limit_min"); }
std::optional<QString> InfringementItem::limitLabel() const { return optText(m_object, "limit_label"); }
qint64 InfringementItem::excessMin() const { return toInt(m_object, "excess_min"); }
std::optional<QString> InfringementItem::excessLabel() const { return optText(m_object, "excess_label"); }

QString InfringementReport::tz() const { return text(data, "tz", QStringLiteral("UTC")); }
std::optional<QString> InfringementReport::asOfLocal() const { return optText(data, "as_of_local"); }
bool InfringementReport::hasCard() const { return json::optObject(data, "card") != nullptr; }
std::optional<QString> InfringementReport::holder() const { return optText(objectOr(data, "card"), "holder_name"); }

std::vector<InfringementCategory> InfringementReport::categories() const
{
    std::vector<InfringementCategory> out;
    // The code stays optional because a category without one stands for the items that have none;
    // only the short label gets the dash.
    for (const Json &c : maps(data, "categories"))
        out.push_back({optText(c, "code"), text(c, "short", kDash)});
    return out;
}

std::vector<InfringementMonth> InfringementReport::months() const
{
    std::vector<InfringementMonth> out;
    for (const Json &m : maps(data, "months"))
        out.push_back(monthOf(m));
    return out;
}

InfringementTotals InfringementReport::totals() const { return InfringementTotals::fromJson(objectOr(data, "totals")); }
qint64 InfringementReport::recentDays() const { return toInt(objectOr(data, "recent"), "days"); }

InfringementTotals InfringementReport::recentTotals() const
{
    // Two steps down, "recent" and then its "totals", each looked up in the result of the one
    // before.
    return InfringementTotals::fromJson(objectOr(objectOr(data, "recent"), "totals"));
}

std::vector<InfringementItem> InfringementReport::ofDay(const QString &date) const
{
    for (const Json &m : maps(data, "months")) {
        // A month is a prefix of its days: "2024-05-17" starts with "2024-05", so the days of
        // other months are not searched.
        if (!date.startsWith(text(m, "month")))
            continue;
        for (const Json &d : maps(m, "days")) {
            // The first entry with this date wins, and only its items are built. If a matching
            // month lacks the day, the search goes on with the next month.
            if (text(d, "date") == date)
                return itemsOf(d);
        }
    }
    return {};
}

} // namespace corvane::tacho
