#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPainter;

// The dashboard's limit gauges: how full a used amount of minutes is against a legal limit, in
// which colour, and where a bar's marks at chosen limits stand.
namespace corvane::ui::dashboard {

// The fill's share of the limit, 0..1, and its colour: red from 95 %, orange from 85 %, else the
// theme's primary (which the caller knows).
struct GaugeFill {
    enum class Tone { primary, orange, red };
    double share = 0;
    Tone tone = Tone::primary;
    // The tone's colour; `primaryOpacity` applies to the primary tone only.
    QColor color(const QColor &primary, double primaryOpacity = 1) const;
    bool operator==(const GaugeFill &) const = default;
};
// A limit of 0 or less gives an empty primary fill.
GaugeFill gaugeFill(int used, int limit);

// One mark of a limit bar: its 2-wide line and its label's 24-wide box, both in the bar's own
// coordinates (the track's top at kLimitBarTrackTop).
struct LimitMark {
    QRectF line;
    QRectF labelBox;
    QString label;
    bool operator==(const LimitMark &) const = default;
};
inline constexpr double kLimitBarHeight = 34;
inline constexpr double kLimitBarTrackTop = 2;
inline constexpr double kLimitBarTrackHeight = 14;
// The marks not above `limit`, in list order, for a bar `width` wide. A mark's line and label are
// centred on its place but kept inside the bar; on a bar too narrow for them they start at its
// left edge.
QList<LimitMark> limitMarks(double width, int limit, const QList<int> &marks, const QStringList &labels);

// The thick limit bar: a track, the fill from the left brightening to its end, the marks' lines
// above it and their labels under it.
struct LimitBarPainter {
    int value = 0;
    int limit = 0;
    QList<int> marks;
    QStringList labels;
    QColor primary;
    QColor track;
    QColor line;  // the marks' lines, drawn at half opacity
    QColor label; // the marks' labels

    void paint(QPainter &painter, QSizeF size) const;
};

} // namespace corvane::ui::dashboard
