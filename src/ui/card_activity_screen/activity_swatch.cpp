/*
 * Paints one activity sample with the shared colour and fill, read from the theme at each paint.
 * The setters ignore an equal value, else they request a repaint and emit the one signal that the
 * properties share.
 */
#include "ui/card_activity_screen/activity_swatch.h"

#include "ui/card_activity_screen/activity_look.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane::ui::activity {

ActivitySwatch::ActivitySwatch(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
}

void ActivitySwatch::paint(QPainter *painter)
{
    const Theme &theme = Theme::instance();
    const QRectF square(0, 0, m_size, m_size);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 3, 3);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->save();
    // fillActivity() intersects its own clip with this one, so the stripes follow the rounded
    // corners.
    painter->setClipPath(rounded);
    fillActivity(*painter, square, activityColor(m_kind, theme.scheme()), m_manual);
    // The clip ends before the outline, whose outer half it would cut off. Pen width 0 means one
    // device pixel at any scale.
    painter->restore();
    painter->setPen(QPen(theme.outlineVariant(), 0));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(rounded);
}

void ActivitySwatch::setKind(const QString &kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    update();
    emit changed();
}

void ActivitySwatch::setManual(bool manual)
{
    if (m_manual == manual)
        return;
    m_manual = manual;
    update();
    emit changed();
}

void ActivitySwatch::setSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    // Painting uses m_size, so the implicit size must follow for layouts to reserve the same room.
    setImplicitSize(size, size);
    update();
    emit changed();
}

} // namespace corvane::ui::activity
