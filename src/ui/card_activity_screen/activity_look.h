#pragma once

#include "ui/color_scheme.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The one look of the tachograph activity kinds ("driving", "work", "availability", "rest",
// "unknown", "none") across the card activity views.
namespace corvane::ui::activity {

// The kind's colour; "none" and unknown kinds take the scheme's highest surface container, the
// colour of an empty day bar.
QColor activityColor(const QString &kind, const ColorScheme &scheme);
// The kind's icon name: a lorry, hammer and spanner, hourglass, bed, a card crossed out, else a dash.
QString activityIcon(const QString &kind);
// Fills `rect` for an activity: plain, or for a manual entry (`hatched`) a pale ground with full
// colour stripes 2.5 wide, rising to the right at 45°, 7 apart.
void fillActivity(QPainter &painter, const QRectF &rect, const QColor &color, bool hatched);

} // namespace corvane::ui::activity
