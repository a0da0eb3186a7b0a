/*
 * Turns infringement records into the maps and lists that QML draws. `infringementTiles` runs
 * `infringementTile` on each item, which joins a category chip, a one-line subtitle and the detail
 * rows; `totalsView` builds counted chips with the same helper. A chip's text colour follows from
 * the brightness of its category colour. The functions share no mutable state, and a missing
 * optional value drops its part, becomes a dash or an empty string, or falls back to a default
 * colour.
 */
#include "ui/card_reports/infringement_parts.h"

#include "i18n/tr.h"
#include "ui/dashboard/dashboard_format.h"

#include <cmath>

namespace corvane::ui::reports {

namespace {

const QString kDash = QStringLiteral("—");

// Undoes the sRGB gamma of a channel from 0 to 1, since the luminance weights in `isDark` apply to
// linear light.
double linear(double channel)
{
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// "label: duration", for a measurement whose label is present.
void addPart(QStringList &parts, const std::optional<QString> &label, qint64 minutes)
{
    if (label)
        parts << *label + QStringLiteral(": ") + dashboard::dur(int(minutes));
}

QVariantMap row(const QString &label, const QString &value)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

} // namespace

QColor categoryColor(const std::optional<QString> &code)
{
    // A missing code becomes an empty text and so ends at the same grey as an unlisted one.
    const QString c = code.value_or(QString());
    if (c == u"MSI")
        return QColor::fromRgba(0xFF8B0000);
    if (c == u"VSI")
        return QColor::fromRgba(0xFFD32F2F);
    if (c == u"SI")
        return QColor::fromRgba(0xFFEF6C00);
    if (c == u"MI")
        return QColor::fromRgba(0xFFF9A825);
    return QColor::fromRgba(0xFF78909C);
}

bool isDark(const QColor &color)
{
    const double l = 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    // True up to a luminance of about 0.337. The SI orange has about 0.29, which gives 0.12 and
    // counts as dark; the MI yellow has about 0.48, which gives 0.28 and counts as light.
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

QColor textColorOn(const QColor &background)
{
    return isDark(background) ? QColor(Qt::white) : QColor::fromRgbF(0, 0, 0, 0.87f);
}

QVariantMap categoryChip(const std::optional<QString> &code, const QString &label, std::optional<qint64> count)
{
    const QColor color = categoryColor(code);
    return {{QStringLiteral("text"), count ? QString::number(*count) + QLatin1Char(' ') + label : label},
            {QStringLiteral("color"), color},
            {QStringLiteral("textColor"), textColorOn(color)}};
}

QVariantMap totalsView(const tacho::InfringementTotals &totals, const std::vector<tacho::InfringementCategory> &categories)
{
    QVariantList chips;
    // `none` has text just when the total is 0. Otherwise it is empty and the chips follow the
    // order of `categories`, leaving out those with no infringements.
    if (totals.total == 0)
        return {{QStringLiteral("none"), i18n::tr(QStringLiteral("няма нарушения"))}, {QStringLiteral("chips"), chips}};
    for (const auto &c : categories) {
        const qint64 n = totals.of(c.code);
        if (n > 0)
            chips << categoryChip(c.code, c.shortLabel, n);
    }
    return {{QStringLiteral("none"), QString()}, {QStringLiteral("chips"), chips}};
}

QString shown(const std::optional<QString> &text)
{
    // Fewer than 10 characters hold no whole date; the time needs 16. "2025-03-05T14:07:00" gives
    // "05.03.2025 14:07", and "2025-03-05" gives "05.03.2025".
    if (!text || text->size() <= 9)
        return kDash;
    const QString &t = *text;
    QString out = t.mid(8, 2) + QLatin1Char('.') + t.mid(5, 2) + QLatin1Char('.') + t.left(4);
    if (t.size() >= 16)
        out += QLatin1Char(' ') + t.mid(11, 5);
    return out;
}

QString infringementSubtitle(const tacho::InfringementItem &item)
{
    QStringList parts;
    addPart(parts, item.valueLabel(), item.valueMin());
    // The limit needs both its value and its label, while the other two parts depend on the label
    // alone.
    if (const auto limit = item.limitMin())
        addPart(parts, item.limitLabel(), *limit);
    addPart(parts, item.excessLabel(), item.excessMin());
    return parts.join(QStringLiteral(" · "));
}

QVariantList infringementRows(const tacho::InfringementItem &item)
{
    QVariantList rows;
    // A start without an end still makes a row, with a dash in place of the end, because `shown`
    // accepts a missing text.
    if (const auto from = item.fromLocal())
        rows << row(i18n::tr(QStringLiteral("Кога")), shown(from) + QStringLiteral(" – ") + shown(item.toLocal()));
    if (const auto at = item.atLocal())
        rows << row(i18n::tr(QStringLiteral("Нарушено в")), shown(at));
    rows << row(i18n::tr(QStringLiteral("Категория")), item.categoryLabel());
    // The band appears only behind a row label; without the label it is left out too.
    if (const auto label = item.rowLabel()) {
        const auto band = item.band();
        rows << row(i18n::tr(QStringLiteral("Ред")), band ? *label + QStringLiteral(": ") + *band : *label);
    }
    if (const auto basis = item.basis())
        rows << row(i18n::tr(QStringLiteral("Основание")), *basis);
    return rows;
}

QVariantMap infringementTile(const tacho::InfringementItem &item)
{
    // A missing type or note goes out as an empty string, so QML finds a string under both keys
    // either way.
    return {{QStringLiteral("key"), item.id()},
            {QStringLiteral("chip"), categoryChip(item.category(), item.categoryShort())},
            {QStringLiteral("title"), item.title()},
            {QStringLiteral("subtitle"), infringementSubtitle(item)},
            {QStringLiteral("rows"), infringementRows(item)},
            {QStringLiteral("type"), item.type().value_or(QString())},
            {QStringLiteral("note"), item.note().value_or(QString())}};
}

QVariantList infringementTiles(const std::vector<tacho::InfringementItem> &items)
{
    QVariantList out;
    for (const auto &item : items)
        out << infringementTile(item);
    return out;
}

} // namespace corvane::ui::reports
