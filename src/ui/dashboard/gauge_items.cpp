/*
 * Paints both gauges by handing the item's painter and size to the painter structs.
 */
#include "ui/dashboard/gauge_items.h"

#include <QPainter>

namespace corvane::ui::dashboard {

RingGauge::RingGauge(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RingGauge::paint(QPainter *painter)
{
    // A 220 px square item gives the ring 200 px from (10, 10), leaving the margin to the ticks.
    painter->translate(kOverhang, kOverhang);
    m_ring.paint(*painter, QSizeF(width() - 2 * kOverhang, height() - 2 * kOverhang));
}

SweepGauge::SweepGauge(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SweepGauge::paint(QPainter *painter) { m_sweep.paint(*painter, size()); }

} // namespace corvane::ui::dashboard
