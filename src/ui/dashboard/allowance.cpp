/*
 * Works out what the allowance coins and the day strip show, and paints a single coin. coinsFor
 * and dayStrip turn counts and times into plain values that can be compared, so a view can tell
 * whether it has to repaint. Painting takes its colours from the fields of CoinPainter, while
 * accentColor maps the strip's accent to a state colour.
 */
#include "ui/dashboard/allowance.h"

#include "ui/dashboard/state_colors.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

namespace corvane::ui::dashboard {

QList<CoinView> coinsFor(int count, int left, const QStringList &used)
{
    QList<CoinView> out;
    count = std::max(count, 0);
    // count is raised to 0 first, because clamp needs an upper bound that is not below the lower
    // one.
    left = std::clamp(left, 0, count);
    const qsizetype spent = count - left;
    // With 3 coins, 1 left and the labels Mon, Tue, Wed, two are spent, so Mon is dropped and the
    // coins read available, Tue, Wed.
    const QStringList labels = used.size() > spent ? used.mid(used.size() - spent) : used;
    for (int i = 0; i < count; ++i) {
        if (i < left)
            out.append({true, std::nullopt});
        else if (i - left < labels.size())
            out.append({false, labels[i - left]});
        else
            out.append({false, std::nullopt});
    }
    return out;
}

void CoinPainter::paint(QPainter &painter, QSizeF size) const
{
    const QRectF disc(QPointF(0, 0), size);
    const QPointF c = disc.center();
    const double r = std::min(size.width(), size.height()) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (available) {
        // The glow: the primary colour at 30 % round the rim, fading out over kGlow.
        QRadialGradient glow(c, r + kGlow);
        QColor shade = primary;
        shade.setAlphaF(0.3f);
        QColor clear = primary;
        clear.setAlpha(0);
        glow.setColorAt(0, shade);
        // Full shade is held until 5 inside the rim: with r = 20 the stop lies at 15 / 30 = 0.5.
        glow.setColorAt((r - kGlow / 2) / (r + kGlow), shade);
        glow.setColorAt(1, clear);
        painter.setBrush(glow);
        painter.drawEllipse(c, r + kGlow, r + kGlow);

        QRadialGradient face(c, r);
        QColor rim = primary;
        rim.setAlphaF(0.75f);
        face.setColorAt(0, primary);
        face.setColorAt(1, rim);
        painter.setBrush(face);
        painter.setPen(QPen(primary, 2));
    } else {
        painter.setBrush(spent);
        painter.setPen(QPen(spentBorder, 2));
    }
    // Half of the 2 wide border falls outside the path, so a radius of r - 1 makes the disc end
    // exactly at r.
    painter.drawEllipse(c, r - 1, r - 1);
    painter.restore();
}

DayStripView dayStrip(const QDateTime &now, const QDateTime &deadline, const QTimeZone &zone)
{
    DayStripView view;
    view.minutesLeft = int(now.msecsTo(deadline) / 60'000); // integer division cuts toward zero
    // Exactly 1440 minutes is already orange and exactly 360 red.
    view.accent = view.minutesLeft > 1440 ? DayStripView::Accent::green
                : view.minutesLeft > 360  ? DayStripView::Accent::orange
                                          : DayStripView::Accent::red;
    const QDate today = now.toTimeZone(zone).date();
    const QDate due = deadline.toTimeZone(zone).date();
    for (int i = 0; i < 7; ++i) {
        const QDate day = today.addDays(i);
        // A deadline already past today makes all cells after; one beyond the seventh day makes
        // them all before.
        const DayCell::Kind kind = day == due ? DayCell::Kind::deadline
                                 : day < due  ? DayCell::Kind::before
                                              : DayCell::Kind::after;
        view.cells.append({day, kind});
    }
    return view;
}

QColor accentColor(DayStripView::Accent accent)
{
    switch (accent) {
    case DayStripView::Accent::green:
        return kGreen;
    case DayStripView::Accent::orange:
        return kOrange;
    case DayStripView::Accent::red:
        return kRed;
    }
    return kGreen;
}

} // namespace corvane::ui::dashboard
