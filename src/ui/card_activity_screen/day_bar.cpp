#include "ui/card_activity_screen/day_bar.h"

#include "ui/card_activity_screen/activity_look.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace corvane::ui::activity {

namespace {
const QColor kEventColor = QColor::fromRgba(0xFFD32F2F);

QColor orElse(const QColor &c, const QColor &fallback) { return c.isValid() ? c : fallback; }
} // namespace

DayBarPainter::DayBarPainter(const tacho::ActivityDay &day, bool detailed, int selected, const ColorScheme &scheme,
                             const QFont &labelFont)
    : m_day(day)
    , m_detailed(detailed)
    , m_selected(selected)
    , m_scheme(scheme)
    , m_font(labelFont)
{
}

double DayBarPainter::lengthMin() const { return double(std::max<qint64>(m_day.lengthMin, 1)); }

double DayBarPainter::labelLeft(double centre, double labelWidth, double width)
{
    return std::max(0.0, std::min(centre - labelWidth / 2, width - labelWidth));
}

void DayBarPainter::paint(QPainter &painter, double width) const
{
    const double t = top();
    const double radius = m_detailed ? 6 : 4;
    QPainterPath bar;
    bar.addRoundedRect(QRectF(0, t, width, barHeight()), radius, radius);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(bar);
    painter.fillRect(QRectF(0, t, width, barHeight()), orElse(m_scheme.surfaceContainerHighest, m_scheme.surface));
    for (const auto &s : m_day.segments) {
        if (s.kind == u"none")
            continue;
        const double x0 = xOf(double(s.startMin), width);
        const double x1 = xOf(double(s.endMin), width);
        fillActivity(painter, QRectF(x0, t, x1 - x0, barHeight()), activityColor(s.kind, m_scheme), s.manual);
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

    if (m_selected >= 0 && m_selected < int(m_day.segments.size())) {
        const auto &s = m_day.segments[std::size_t(m_selected)];
        const double x0 = xOf(double(s.startMin), width) - 1;
        const double x1 = xOf(double(s.endMin), width) + 1;
        painter.setPen(QPen(m_scheme.onSurface, 2.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(x0, t - 3, x1 - x0, (b + 3) - (t - 3)), 3, 3);
    }

    painter.setPen(QPen(m_scheme.outline, 1.0));
    for (double m = 60; m < length; m += 60)
        painter.drawLine(QPointF(xOf(m, width), b), QPointF(xOf(m, width), b + 3));

    std::vector<tacho::ActivityTick> ticks = m_day.ticks;
    ticks.push_back({qint64(length), QStringLiteral("24")});
    painter.setFont(m_font);
    const QFontMetricsF metrics(m_font);
    for (const auto &tick : ticks) {
        const double x = xOf(double(tick.min), width);
        painter.setPen(QPen(m_scheme.outline, 1.0));
        painter.drawLine(QPointF(x, b), QPointF(x, b + 6));
        const double w = metrics.horizontalAdvance(tick.label);
        painter.setPen(m_scheme.onSurfaceVariant);
        painter.drawText(QRectF(labelLeft(x, w, width), b + 4, w, metrics.height()),
                         Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, tick.label);
    }

    paintVehicles(painter, width);

    painter.setPen(Qt::NoPen);
    painter.setBrush(orElse(m_scheme.tertiary, m_scheme.secondary));
    for (const auto &p : m_day.places) {
        const double x = xOf(double(p.atMin), width);
        const QPointF tri[] = {{x, t}, {x - 4, t - 8}, {x + 4, t - 8}};
        painter.drawPolygon(tri, 3);
    }
    for (const auto &i : m_day.incidents) {
        painter.setBrush(i.fault ? m_scheme.error : kEventColor);
        painter.drawEllipse(QPointF(xOf(double(i.startMin), width), t - 6), 4, 4);
    }
}

void DayBarPainter::paintVehicles(QPainter &painter, double width) const
{
    const double t = top();
    const QFontMetricsF metrics(m_font);
    const auto &segs = m_day.segments;
    for (std::size_t i = 0; i < segs.size();) {
        std::size_t j = i;
        while (j + 1 < segs.size() && segs[j + 1].vehicleLabel == segs[i].vehicleLabel)
            ++j;
        if (segs[i].vehicleLabel) {
            const double x0 = xOf(double(segs[i].startMin), width);
            const double x1 = xOf(double(segs[j].endMin), width);
            painter.setPen(QPen(m_scheme.onSurfaceVariant, 2.0));
            painter.drawLine(QPointF(x0, t - 3), QPointF(x1, t - 3));
            const QString &label = *segs[i].vehicleLabel;
            const double w = metrics.horizontalAdvance(label);
            if (w + 4 < x1 - x0) {
                painter.setPen(m_scheme.onSurfaceVariant);
                painter.drawText(QRectF(x0 + 2, t - 4 - metrics.height(), w + 1, metrics.height()),
                                 Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, label);
            }
        }
        i = j + 1;
    }
}

std::optional<int> DayBarPainter::hitTest(double x, double width) const
{
    if (!(width > 0))
        return std::nullopt;
    const double minute = x / width * lengthMin();
    for (std::size_t i = 0; i < m_day.segments.size(); ++i) {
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
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
}

void DayBar::paint(QPainter *painter)
{
    if (!m_day.day)
        return;
    DayBarPainter(*m_day.day, m_detailed, m_selected, Theme::instance().scheme(), dayBarFont())
        .paint(*painter, width());
}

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
    setImplicitHeight(DayBarPainter::heightOf(detailed));
    update();
    emit changed();
}

void DayBar::setSelected(int selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    emit changed();
}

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
