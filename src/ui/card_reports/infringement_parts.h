#pragma once

#include "tacho/infringement_report.h"

#include <QColor>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

// The pieces the infringement views are built from: the severity chip, the totals row, one
// infringement as an expandable tile, and the form of the report's local time texts.
namespace corvane::ui::reports {

// The chip colour of a severity code: MSI dark red, VSI red, SI orange, MI amber, anything else grey.
QColor categoryColor(const std::optional<QString> &code);
// Whether a colour counts as dark: (L + 0.05)² ≤ 0.15 for its relative luminance L.
bool isDark(const QColor &color);
// White on a dark colour, else black at 87 %.
QColor textColorOn(const QColor &background);
// {text, color, textColor}: the label, or the count, a space and the label.
QVariantMap categoryChip(const std::optional<QString> &code, const QString &label, std::optional<qint64> count = {});

// The totals row: {none: "няма нарушения" or "", chips: [chip...]}; a chip per category with a
// count above 0, in the categories' order; only the text when the total is 0.
QVariantMap totalsView(const tacho::InfringementTotals &totals, const std::vector<tacho::InfringementCategory> &categories);

// A local date or date-time text of the report as "dd.MM.yyyy" or "dd.MM.yyyy HH:mm", without
// any zone conversion; "—" for none or 9 characters and fewer.
QString shown(const std::optional<QString> &text);

// The measurement parts of an infringement joined by " · ".
QString infringementSubtitle(const tacho::InfringementItem &item);
// The labelled rows of an opened infringement: [{label, value}].
QVariantList infringementRows(const tacho::InfringementItem &item);
// Everything one tile shows: {key, chip, title, subtitle, rows, type, note}.
QVariantMap infringementTile(const tacho::InfringementItem &item);
QVariantList infringementTiles(const std::vector<tacho::InfringementItem> &items);

} // namespace corvane::ui::reports
