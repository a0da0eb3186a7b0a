/*
 * Connects the QML items to the plain painters they hold: paint() passes on the item's current
 * size, and the marks are converted between QVariantList and QList<int>.
 */
#include "ui/dashboard/part_items.h"

#include <QPainter>

namespace corvane::ui::dashboard {

LimitBarItem::LimitBarItem(QQuickItem *parent) : PaintedPart(parent)
{
    setAntialiasing(true);
    setImplicitHeight(kLimitBarHeight);
}

void LimitBarItem::paint(QPainter *painter) { m_bar.paint(*painter, size()); }

QVariantList LimitBarItem::marks() const
{
    QVariantList out;
    for (int m : m_bar.marks)
        out << m;
    return out;
}

void LimitBarItem::setMarks(const QVariantList &v)
{
    // The whole list is converted first, so it is compared and announced once. An entry that is
    // not a number becomes 0.
    QList<int> marks;
    for (const QVariant &m : v)
        marks << m.toInt();
    set(m_bar.marks, marks);
}

CoinFace::CoinFace(QQuickItem *parent) : PaintedPart(parent) { setAntialiasing(true); }

void CoinFace::paint(QPainter *painter)
{
    const double g = CoinPainter::kGlow;
    // The disc is inset by the glow's width on each side, because painting outside the item would
    // be cut off.
    painter->translate(g, g);
    m_coin.paint(*painter, QSizeF(width() - 2 * g, height() - 2 * g));
}

} // namespace corvane::ui::dashboard
