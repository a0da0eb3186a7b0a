/*
 * Works out and draws how much of a limit is used. gaugeFill() gives a share and a tone, and the
 * tone becomes a colour only in GaugeFill::color(), where the theme's primary is known.
 * limitMarks() does the geometry of the marks without a painter, and LimitBarPainter::paint() puts
 * both together. With a limit of 0 or less just the empty track is drawn.
 */
#include "ui/dashboard/limit_gauges.h"

#include "ui/dashboard/state_colors.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>

namespace corvane::ui::dashboard {

namespace {
// max(lo, min(x, hi)): unlike std::clamp it is defined when the bar is too narrow for hi >= lo.
double keepInside(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }
} // namespace

QColor GaugeFill::color(const QColor &primary, double primaryOpacity) const
{
    switch (tone) {
    case Tone::red:
        return kRed;
    case Tone::orange:
        return kOrange;
    case Tone::primary: {
        QColor c = primary;
        // The opacity multiplies the alpha the colour already has: 0.5 at an opacity of 0.5 gives
        // 0.25.
        c.setAlphaF(float(c.alphaF() * primaryOpacity));
        return c;
    }
    }
    return primary;
}

GaugeFill gaugeFill(int used, int limit)
{
    if (limit <= 0)
        return {};
    const double f = double(used) / limit;
    // The tone is judged before the share is clamped. 90 of 100 is orange and 96 of 100 is red;
    // 120 of 100 is red too, with a share of 1.
    const GaugeFill::Tone tone = f >= 0.95 ? GaugeFill::Tone::red
                               : f >= 0.85 ? GaugeFill::Tone::orange
                                           : GaugeFill::Tone::primary;
    return {std::clamp(f, 0.0, 1.0), tone};
}

QList<LimitMark> limitMarks(double width, int limit, const QList<int> &marks, const QStringList &labels)
{
    QList<LimitMark> out;
    if (limit <= 0)
        return out;
    for (qsizetype i = 0; i < marks.size(); ++i) {
        // Skipping by index keeps the later marks paired with their own labels.
        if (marks[i] > limit)
            continue;
        const double x = double(marks[i]) * width / limit;
        const double top = kLimitBarTrackTop;
        // On a bar 200 wide with a limit of 540, a mark at 270 has x = 100, its line starts at 99
        // and its label box at 88. A mark at 540 is pushed back to 198 and 176. A missing label
        // becomes an empty string.
        out.append({QRectF(keepInside(x - 1, 0, width - 2), top - 2, 2, 18),
                    QRectF(keepInside(x - 12, 0, width - 24), top + 18, 24, kLimitBarHeight - top - 18),
                    labels.value(i)});
    }
    return out;
}

void LimitBarPainter::paint(QPainter &painter, QSizeF size) const
{
    const double w = size.width();
    const double h = kLimitBarTrackHeight;
    const double r = h / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, kLimitBarTrackTop, w, h), r, r);

    const GaugeFill fill = gaugeFill(value, limit);
    const double fw = fill.share * w;
    if (fw > 0) {
        const QColor full = fill.color(primary);
        QColor faint = full;
        faint.setAlphaF(full.alphaF() * 0.6f);
        // The gradient ends at the fill's own end, so full colour is reached there at any share.
        QLinearGradient shade(0, 0, fw, 0);
        shade.setColorAt(0, faint);
        shade.setColorAt(1, full);
        painter.setBrush(shade);
        // A fill narrower than its height gets a smaller horizontal radius, so the two rounded
        // ends do not overlap.
        painter.drawRoundedRect(QRectF(0, kLimitBarTrackTop, fw, h), std::min(r, fw / 2), r);
    }

    QColor lineColor = line;
    lineColor.setAlphaF(line.alphaF() * 0.5f);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (const LimitMark &m : limitMarks(w, limit, marks, labels)) {
        // The line is drawn without a pen, which would widen it, while the text needs one; so the
        // pen is switched for each mark.
        painter.setPen(Qt::NoPen);
        painter.setBrush(lineColor);
        painter.drawRect(m.line);
        painter.setPen(label);
        painter.drawText(m.labelBox, Qt::AlignHCenter | Qt::AlignTop, m.label);
    }
    painter.restore();
}

} // namespace corvane::ui::dashboard
