/*
 * Draws one card day as a horizontal bar and turns a tap back into the index of a stretch. The
 * item keeps the day, the mode and the selection; each paint and each tap builds a short-lived
 * painter from them and the theme's colours and font. The painter scales minutes to x by the day's
 * length, works out which stretch owns each pixel column, and fills the columns in runs inside a
 * rounded clip. The detailed marks follow once that clip is lifted, since they lie above and below
 * the bar.
 */
#include "ui/card_activity_screen/day_bar.h"

#include "ui/card_activity_screen/activity_look.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace corvane::ui::activity {

namespace {
const QColor kEventColor = QColor::fromRgba(0xFFD32F2F);

QColor orElse(const QColor &c, const QColor &fallback) { return c.isValid() ? c : fallback; }

// How many entries of a list of the report are drawn.
template<class T>
std::size_t drawn(const std::vector<T> &list) { return std::min(list.size(), DayBarPainter::kMaxItems); }
} // namespace

// Day and scheme are held by reference and must outlive the painter; the font is copied.
DayBarPainter::DayBarPainter(const tacho::ActivityDay &day, bool detailed, int selected, const ColorScheme &scheme,
                             const QFont &labelFont)
    : m_day(day)
    , m_detailed(detailed)
    , m_selected(selected)
    , m_scheme(scheme)
    , m_font(labelFont)
{
}

// xOf divides by this, so a day of zero or negative length counts as one minute long.
double DayBarPainter::lengthMin() const { return double(std::max<qint64>(m_day.lengthMin, 1)); }

double DayBarPainter::clampedX(qint64 minute, double width) const
{
    return xOf(std::clamp(double(minute), 0.0, lengthMin()), width);
}

std::pair<double, double> DayBarPainter::span(qint64 startMin, qint64 endMin, double width) const
{
    return {clampedX(startMin, width), clampedX(endMin, width)};
}

int DayBarPainter::columnCount(double width)
{
    // The cap comes before the conversion to int, which could not hold a huge width. 100.4 gives
    // 101 columns and 20000 gives 16384, but an infinite width gives 0.
    return std::isfinite(width) && width > 0 ? int(std::ceil(std::min(width, kMaxWidth))) : 0;
}

std::vector<int> DayBarPainter::columnOwners(double width) const
{
    std::vector<int> owners(std::size_t(columnCount(width)), -1);
    // Later stretches first; `next` skips the columns already owned, so every column is looked
    // at once however many stretches cover it.
    std::vector<int> next(owners.size() + 1);
    // An entry that points to itself is a free column; an owned one points to the right. The extra
    // last entry is never owned, so a search without a free column stops there.
    for (std::size_t i = 0; i < next.size(); ++i)
        next[i] = int(i);
    // Follows the links to the first free column at or after c, then points the columns it passed
    // straight at it, so later searches are short. With 3, 4 and 5 owned and chained to 6,
    // firstFree(3) returns 6 and leaves all three pointing to 6.
    const auto firstFree = [&next](int c) {
        int root = c;
        while (next[std::size_t(root)] != root)
            root = next[std::size_t(root)];
        while (next[std::size_t(c)] != root)
            c = std::exchange(next[std::size_t(c)], root);
        return root;
    };
    const int columns = int(owners.size());
    for (std::size_t i = drawn(m_day.segments); i-- > 0;) {
        const auto &s = m_day.segments[i];
        // A "none" stretch claims no column, so an earlier stretch or the bar's background shows
        // there.
        if (s.kind == u"none")
            continue;
        const auto [x0, x1] = span(s.startMin, s.endMin, width);
        // The columns whose centre c + 0.5 lies in [x0, x1).
        const int from = std::clamp(int(std::ceil(x0 - 0.5)), 0, columns);
        // A centre exactly on the end is left out: 2.5 to 4.5 owns columns 2 and 3, and a stretch
        // from 4.5 on takes column 4. One from 2.6 to 3.4 covers no centre and owns nothing.
        const int to = std::clamp(int(std::ceil(x1 - 0.5)), 0, columns);
        for (int c = firstFree(from); c < to; c = firstFree(c + 1)) {
            owners[std::size_t(c)] = int(i);
            next[std::size_t(c)] = c + 1;
        }
    }
    return owners;
}

double DayBarPainter::labelLeft(double centre, double labelWidth, double width)
{
    // On a bar of 100, a label of 20 centred on 95 would start at 85 and is pulled back to 80.
    return std::max(0.0, std::min(centre - labelWidth / 2, width - labelWidth));
}

void DayBarPainter::paint(QPainter &painter, double width) const
{
    if (columnCount(width) == 0)
        return;
    width = std::min(width, kMaxWidth);
    const double t = top();
    const double radius = m_detailed ? 6 : 4;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, t, width, barHeight()), radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The clip cuts the fills to the rounded corners. It must end with the restore below, or it
    // would hide the marks drawn outside the bar.
    painter.setClipPath(bar);
    painter.fillRect(QRectF(0, t, width, barHeight()), orElse(m_scheme.surfaceContainerHighest, m_scheme.surface));
    // A later stretch paints over an earlier one, so each pixel column shows the last stretch that
    // covers its centre; runs of columns of one stretch are filled at once, from the stretch's own
    // edges where it starts and ends.
    const std::vector<int> owners = columnOwners(width);
    for (std::size_t c = 0; c < owners.size();) {
        const int owner = owners[c];
        std::size_t end = c + 1;
        while (end < owners.size() && owners[end] == owner)
            ++end;
        if (owner >= 0) {
            const auto &s = m_day.segments[std::size_t(owner)];
            const auto [x0, x1] = span(s.startMin, s.endMin, width);
            // A stretch from 10.3 to 19.8 owns columns 10 to 19 and is filled between just those
            // edges. If a later stretch owns the columns from 15 on, the run ends at 15 and so
            // does the fill.
            const double left = std::max(x0, double(c));
            const double right = std::min(x1, double(end));
            fillActivity(painter, QRectF(left, t, right - left, barHeight()), activityColor(s.kind, m_scheme), s.manual);
        }
        c = end;
    }
    painter.restore();

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_scheme.outlineVariant, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bar);
    if (m_detailed)
        paintMarks(painter, width);
    painter.restore();
}

void DayBarPainter::paintMarks(QPainter &painter, double width) const
{
    const double t = top();
    const double b = t + barHeight();
    const double length = lengthMin();

    const int columns = columnCount(width);
    if (columns == 0)
        return;

    // An index of -1, or one past the drawn stretches, means no frame. The frame reaches 1 px
    // further on both sides, so a stretch of no length still gets one 2 px wide.
    if (m_selected >= 0 && m_selected < int(drawn(m_day.segments))) {
        const auto &s = m_day.segments[std::size_t(m_selected)];
        const auto [start, end] = span(s.startMin, s.endMin, width);
        const double x0 = start - 1;
        const double x1 = end + 1;
        painter.setPen(QPen(m_scheme.onSurface, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(x0, t - 3, x1 - x0, (b + 3) - (t - 3)), 3, 3);
    }

    // Hour marks at least 2 px apart: on a bar too narrow for every hour, every n-th hour.
    painter.setPen(QPen(m_scheme.outline, 1.0));
    const double hourPx = 60 * width / length;
    // For 1440 minutes on 30 px an hour is 1.25 px, ceil(1.6) is 2, and the marks stand every 120
    // minutes, 2.5 px apart. On 720 px the step stays 60.
    const double step = 60 * std::max(1.0, std::ceil(2 / hourPx));
    for (double m = step; m < length; m += step)
        painter.drawLine(QPointF(xOf(m, width), b), QPointF(xOf(m, width), b + 3));

    // Axis ticks inside the day, one a pixel column (the first in the list wins), and "24" at its end.
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    const auto drawTick = [&](double x, const QString &label) {
        painter.setPen(QPen(m_scheme.outline, 1.0));
        painter.drawLine(QPointF(x, b), QPointF(x, b + 6));
        const double w = metrics.horizontalAdvance(label);
        painter.setPen(m_scheme.onSurfaceVariant);
        painter.drawText(QRectF(labelLeft(x, w, width), b + 4, w, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    };
    // One slot more than there are columns, because a tick at the day's very end has x equal to
    // the width: on 300 px it lands in slot 300.
    std::vector<bool> ticked(std::size_t(columns) + 1, false);
    for (std::size_t i = 0; i < drawn(m_day.ticks); ++i) {
        const auto &tick = m_day.ticks[i];
        if (tick.min < 0 || double(tick.min) > length)
            continue;
        const double x = xOf(double(tick.min), width);
        const std::size_t column = std::size_t(std::clamp(int(x), 0, columns));
        if (ticked[column])
            continue;
        ticked[column] = true;
        drawTick(x, tick.label.left(kMaxLabelChars));
    }
    drawTick(xOf(length, width), QStringLiteral("24"));

    paintVehicles(painter, width);

    // Places and incidents inside the day, one a pixel column: the last in the list, which would
    // be drawn on top.
    const auto lastInColumn = [&](std::size_t count, auto minuteOf) {
        std::vector<int> last(std::size_t(columns) + 1, -1);
        for (std::size_t i = 0; i < count; ++i) {
            const qint64 minute = minuteOf(i);
            if (minute < 0 || double(minute) > length)
                continue;
            last[std::size_t(std::clamp(int(xOf(double(minute), width)), 0, columns))] = int(i);
        }
        std::vector<int> shown;
        for (int i : last)
            if (i >= 0)
                shown.push_back(i);
        // The indices come in column order; sorting brings back list order, so where neighbouring
        // shapes overlap the later entry still lies on top.
        std::sort(shown.begin(), shown.end());
        return shown;
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(orElse(m_scheme.tertiary, m_scheme.secondary));
    for (int i : lastInColumn(drawn(m_day.places), [this](std::size_t i) { return m_day.places[i].atMin; })) {
        const double x = xOf(double(m_day.places[std::size_t(i)].atMin), width);
        const QPointF tri[] = {{x, t}, {x - 4, t - 8}, {x + 4, t - 8}};
        painter.drawPolygon(tri, 3);
    }
    for (int i : lastInColumn(drawn(m_day.incidents), [this](std::size_t i) { return m_day.incidents[i].startMin; })) {
        const auto &incident = m_day.incidents[std::size_t(i)];
        painter.setBrush(incident.fault ? m_scheme.error : kEventColor);
        painter.drawEllipse(QPointF(xOf(double(incident.startMin), width), t - 6), 4, 4);
    }
}

// Walks the stretches in runs of neighbours with the same vehicle label; a run reaches from the
// start of its first stretch to the end of its last. Its line is kept pending so that the next run
// can extend it, and is drawn when a gap or a label comes, or at the end.
void DayBarPainter::paintVehicles(QPainter &painter, double width) const
{
    const double t = top();
    const QFontMetricsF metrics(m_font);
    const auto &segs = m_day.segments;
    const std::size_t count = drawn(segs);
    // All run lines look the same: lines that touch or overlap are drawn as one. A label is
    // measured only where no earlier run started in the same pixel column, and drawn only where
    // no earlier label is, so neither grows with the number of runs.
    const QPen linePen(m_scheme.onSurfaceVariant, 2.0);
    std::optional<std::pair<double, double>> line;
    const auto flushLine = [&] {
        if (!line)
            return;
        painter.setPen(linePen);
        painter.drawLine(QPointF(line->first, t - 3), QPointF(line->second, t - 3));
        line.reset();
    };
    double measuredUpTo = -1; // no run starting before this x is measured again
    double labelledUpTo = -1; // right edge of the last label drawn
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i;
        while (j + 1 < count && segs[j + 1].vehicleLabel == segs[i].vehicleLabel)
            ++j;
        if (segs[i].vehicleLabel) {
            const double x0 = clampedX(segs[i].startMin, width);
            const double x1 = clampedX(segs[j].endMin, width);
            const double lo = std::min(x0, x1);
            const double hi = std::max(x0, x1);
            // A gap of up to 1 px still counts as touching: a run from 50.8 to 90 extends a
            // pending line of 10 to 50 up to 90, while one from 52 starts a new line.
            if (line && lo <= line->second + 1 && hi >= line->first - 1) {
                line->first = std::min(line->first, lo);
                line->second = std::max(line->second, hi);
            } else {
                flushLine();
                line = std::pair{x0, x1};
            }
            if (x1 - x0 > 4 && x0 >= measuredUpTo && x0 >= labelledUpTo) {
                // A run starting at 12.3 sets this to 13, so others starting in column 12 are not
                // measured, whether or not this label fits.
                measuredUpTo = std::floor(x0) + 1;
                const QString label = segs[i].vehicleLabel->left(kMaxLabelChars);
                const double w = metrics.horizontalAdvance(label);
                if (w + 4 < x1 - x0) {
                    flushLine();
                    painter.setPen(m_scheme.onSurfaceVariant);
                    painter.drawText(QRectF(x0 + 2, t - 4 - metrics.height(), w + 1, metrics.height()),
                                     Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, label);
                    labelledUpTo = x0 + 2 + w;
                }
            }
        }
        i = j + 1;
    }
    flushLine();
}

std::optional<int> DayBarPainter::hitTest(double x, double width) const
{
    if (!(width > 0))
        return std::nullopt;
    // The inverse of xOf: on 720 px, x 180 in a day of 1440 minutes is minute 360, which belongs
    // to a stretch from 360 to 420 and not to one that ends at 360.
    const double minute = x / width * lengthMin();
    for (std::size_t i = 0; i < drawn(m_day.segments); ++i) {
        const auto &s = m_day.segments[i];
        if (double(s.startMin) <= minute && minute < double(s.endMin))
            return int(i);
    }
    return std::nullopt;
}

QFont dayBarFont()
{
    QFont font(Theme::instance().fontFamily());
    font.setPixelSize(Theme::instance().property("labelSmall").toInt());
    return font;
}

DayBar::DayBar(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitHeight(DayBarPainter::heightOf(false));
    // With `this` as its context the connection ends with the item, so the lambda never runs on a
    // destroyed one.
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
}

void DayBar::paint(QPainter *painter)
{
    if (!m_day.day)
        return;
    DayBarPainter(*m_day.day, m_detailed, m_selected, Theme::instance().scheme(), dayBarFont())
        .paint(*painter, width());
}

// A variant that holds no DayRef gives an empty one, which clears the bar. Equality is by pointer,
// so equal content in a new object still repaints.
void DayBar::setDay(const QVariant &day)
{
    const DayRef ref = day.value<DayRef>();
    if (ref == m_day)
        return;
    m_day = ref;
    update();
    emit changed();
}

void DayBar::setDetailed(bool detailed)
{
    if (m_detailed == detailed)
        return;
    m_detailed = detailed;
    // The implicit height goes from 12 to 78 or back, so a layout that uses it makes room for the
    // marks.
    setImplicitHeight(DayBarPainter::heightOf(detailed));
    update();
    emit changed();
}

// The index is taken unchecked; paintMarks draws no frame for one out of range.
void DayBar::setSelected(int selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    emit changed();
}

// Reports the stretch and leaves the selection as it is; that changes through setSelected.
void DayBar::tapAt(double x)
{
    if (!m_day.day)
        return;
    const auto hit = DayBarPainter(*m_day.day, m_detailed, m_selected, Theme::instance().scheme(), dayBarFont())
                         .hitTest(x, width());
    if (hit)
        emit segmentTapped(*hit);
}

} // namespace corvane::ui::activity
