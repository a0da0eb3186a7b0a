/*
 * Paints road signs with plain QPainter calls and wraps them in Qt Quick items. Each paint
 * function works from the width of the square it is given, lays a soft shadow first and then the
 * sign's layers from back to front, and restores the painter at the end. An item centres its
 * square within itself and leaves a margin for what hangs outside it. Its setters ignore equal
 * values and otherwise signal the change and ask for a repaint.
 */
#include "ui/navscreen/road_signs.h"

#include "ui/navigation/nav_signs_model.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainterPath>

#include <cmath>

namespace corvane::ui {

namespace {

const QColor kRed = QColor::fromRgba(navsigns::kSignRed);
// Also used for the camera's lens ring and the traffic light's lamps, which therefore look cut
// through to the sign's background.
const QColor kBlue = QColor::fromRgba(navsigns::kCameraBlue);

// A light shadow: a few widening translucent strokes of the shape, a little below it.
void shadow(QPainter &painter, const QPainterPath &shape, double size)
{
    // The drop is at least one pixel: a sign of 62 gets 1.55, while sizes below 40 stay at 1.
    const QPainterPath below = shape.translated(0, std::max(1.0, 0.025 * size));
    painter.save();
    // The strokes are 3.6, 2.4 and 1.2 wide, and each pass also fills the shape. The layers add up
    // inside and thin out towards the rim, which gives a soft edge without a blur.
    for (int i = 3; i >= 1; --i) {
        painter.setPen(QPen(QColor(0, 0, 0, 22), 1.2 * i, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(0, 0, 0, 22));
        painter.drawPath(below);
    }
    painter.restore();
}

// Extra-bold figures of `pixels` in the middle of `box`.
void figures(QPainter &painter, const QRectF &box, const QString &text, double pixels)
{
    QFont font = QGuiApplication::font();
    // Qt needs a pixel size above zero, so very small signs are held at 1.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(QFont::ExtraBold);
    // The font and pen stay set on return; the callers undo them with their own save and restore.
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
}

// The four numbers are two corners as fractions of the box, not a corner and a size. With a box at
// x 10 and 100 wide, 0.06 and 0.94 give a left edge of 16 and a width of 88.
QRectF relative(const QRectF &box, double x0, double y0, double x1, double y1)
{
    return QRectF(box.x() + x0 * box.width(), box.y() + y0 * box.height(), (x1 - x0) * box.width(),
                  (y1 - y0) * box.height());
}

void photoCamera(QPainter &painter, const QRectF &box)
{
    const double w = box.width();
    QPainterPath body;
    body.addRoundedRect(relative(box, 0.06, 0.26, 0.94, 0.86), 0.1 * w, 0.1 * w);
    QPainterPath bump;
    const auto at = [&box](double x, double y) { return QPointF(box.x() + x * box.width(), box.y() + y * box.height()); };
    bump.moveTo(at(0.3, 0.28));
    bump.lineTo(at(0.38, 0.14));
    bump.lineTo(at(0.62, 0.14));
    bump.lineTo(at(0.7, 0.28));
    bump.closeSubpath();
    // The two shapes overlap slightly. Uniting them avoids the hole that the default odd-even fill
    // would leave in the overlap if both were simply put in one path.
    painter.fillPath(body.united(bump), Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    painter.drawEllipse(at(0.5, 0.56), 0.22 * w, 0.22 * w);
    painter.setBrush(Qt::white);
    painter.drawEllipse(at(0.5, 0.56), 0.14 * w, 0.14 * w);
}

void trafficLight(QPainter &painter, const QRectF &box)
{
    const double w = box.width();
    QPainterPath body;
    body.addRoundedRect(relative(box, 0.3, 0.04, 0.7, 0.96), 0.12 * w, 0.12 * w);
    painter.fillPath(body, Qt::white);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBlue);
    // The lamps are 0.28 of the height apart and 0.2 of the width across, so in a square box a gap
    // of 0.08 remains between them.
    for (const double y : {0.22, 0.5, 0.78})
        painter.drawEllipse(QPointF(box.center().x(), box.y() + y * box.height()), 0.1 * w, 0.1 * w);
}

// The car of the no-overtaking sign at centre x, in the sign's 100-unit square.
void car(QPainter &painter, double x, const QColor &colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // Neighbouring parts overlap by one unit, as here where the body begins at 47 and the cabin
    // ends at 48, so that antialiasing shows no seam.
    painter.drawPolygon(QPolygonF{{x - 9, 48}, {x - 6, 37}, {x + 6, 37}, {x + 9, 48}});
    painter.drawRoundedRect(QRectF(QPointF(x - 12, 47), QPointF(x + 12, 62)), 3, 3);
    painter.drawRoundedRect(QRectF(QPointF(x - 11, 61), QPointF(x - 5, 68)), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(QPointF(x + 5, 61), QPointF(x + 11, 68)), 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawPolygon(QPolygonF{{x - 6.5, 45.5}, {x - 4.5, 39.5}, {x + 4.5, 39.5}, {x + 6.5, 45.5}});
}

// Drawn in the same 100-unit square as the car. It reaches 13 units to each side of x, so at 35 it
// ends at 48, clear of a car at 65, which begins at 53.
void truck(QPainter &painter, double x, const QColor &colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(QPointF(x - 12, 30), QPointF(x + 12, 61)), 2.5, 2.5);
    painter.drawRoundedRect(QRectF(QPointF(x - 13, 60), QPointF(x + 13, 63)), 1, 1);
    painter.drawRoundedRect(QRectF(QPointF(x - 11, 62), QPointF(x - 4, 69)), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(QPointF(x + 4, 62), QPointF(x + 11, 69)), 1.5, 1.5);
}

} // namespace

void paintLimitSign(QPainter &painter, const QRectF &sign, const QString &text)
{
    const double s = sign.width();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPainterPath disc;
    disc.addEllipse(sign);
    shadow(painter, disc, s);
    painter.fillPath(disc, Qt::white);
    const double ring = 0.11 * s;
    painter.setPen(QPen(kRed, ring));
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its path, so the circle is drawn half a ring inside the edge. At size
    // 62 the ring is 6.82 wide and the inset 3.41, which keeps its outer rim on the disc's edge.
    painter.drawEllipse(sign.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    figures(painter, sign, text, 0.37 * s);
    painter.restore();
}

void paintCameraSign(QPainter &painter, const QRectF &sign, bool redLight, std::optional<int> limit)
{
    const double s = sign.width();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    QPainterPath square;
    square.addRoundedRect(sign, 0.18 * s, 0.18 * s);
    shadow(painter, square, s);
    painter.fillPath(square, kBlue);
    const double border = 0.06 * s;
    painter.setPen(QPen(Qt::white, border));
    painter.setBrush(Qt::NoBrush);
    // The corner radius shrinks by the same half border as the rectangle, from 0.18 to 0.15 of the
    // size, so the border runs parallel to the sign's corner.
    const double inner = 0.18 * s - border / 2;
    painter.drawRoundedRect(sign.adjusted(border / 2, border / 2, -border / 2, -border / 2), inner, inner);
    const QRectF icon(sign.center() - QPointF(0.3 * s, 0.3 * s), QSizeF(0.6 * s, 0.6 * s));
    if (redLight)
        trafficLight(painter, icon);
    else
        photoCamera(painter, icon);
    if (limit) {
        const double d = 0.5 * s;
        // The badge is half the sign wide and sticks out by 0.22 of the size. For a sign of 100 at
        // the origin it covers 72 to 122 in both directions; signMargin() uses the same 0.22 and
        // has to follow if this changes.
        const double reach = 0.22 * s;
        const QRectF badge(sign.right() + reach - d, sign.bottom() + reach - d, d, d);
        QPainterPath round;
        round.addEllipse(badge);
        shadow(painter, round, s);
        painter.fillPath(round, Qt::white);
        const double edge = 0.06 * s;
        painter.setPen(QPen(kRed, edge));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(badge.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
        figures(painter, badge, QString::number(*limit), 0.2 * s);
    }
    painter.restore();
}

void paintNoOvertakingSign(QPainter &painter, const QRectF &sign, bool hgv)
{
    const double s = sign.width();
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(sign);
    shadow(painter, disc, s);
    // The shadow is drawn before this because its offset and stroke widths are in the painter's
    // original units. From here on the sign is a 100-unit square with its corner at the origin.
    painter.translate(sign.topLeft());
    painter.scale(s / 100.0, s / 100.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(50, 50), 50, 50);
    painter.setPen(QPen(kRed, 11));
    painter.setBrush(Qt::NoBrush);
    // With a pen of 11 the ring covers radii 39 to 50, ending exactly at the disc's rim.
    painter.drawEllipse(QPointF(50, 50), 44.5, 44.5);
    // Enlarges the vehicles about the sign's centre and not its corner: the centre at 35 moves to
    // 32.75 and the one at 65 to 67.25, so the pair stays symmetrical.
    painter.translate(50, 50);
    painter.scale(1.15, 1.15);
    painter.translate(-50, -50);
    if (hgv)
        truck(painter, 35, kRed);
    else
        car(painter, 35, kRed);
    car(painter, 65, Qt::black);
    painter.restore();
}

// At size 62 this is 13.64 + 4, rounded up to 18, which makes the item 98 wide. The extra 4 leaves
// room for the badge's shadow.
double signMargin(double size) { return std::ceil(0.22 * size + 4); }

RoadSignItem::RoadSignItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(m_size + 2 * signMargin(m_size));
    setImplicitHeight(m_size + 2 * signMargin(m_size));
}

void RoadSignItem::setSize(double size)
{
    if (size == m_size)
        return;
    m_size = size;
    setImplicitWidth(m_size + 2 * signMargin(m_size));
    setImplicitHeight(m_size + 2 * signMargin(m_size));
    emit sizeChanged();
    // Needed besides the implicit size: an item whose width and height are set from outside keeps
    // its geometry, and would not be redrawn otherwise.
    update();
}

QRectF RoadSignItem::signRect() const
{
    // Uses the item's actual size, so the sign stays in the middle even when the item is not given
    // its implicit size.
    return QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
}

LimitSign::LimitSign(QQuickItem *parent) : RoadSignItem(parent) {}

void LimitSign::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
    update();
}

void LimitSign::paint(QPainter *painter) { paintLimitSign(*painter, signRect(), m_text); }

CameraSign::CameraSign(QQuickItem *parent) : RoadSignItem(parent) {}

void CameraSign::setRedLight(bool redLight)
{
    if (redLight == m_redLight)
        return;
    m_redLight = redLight;
    emit changed();
    update();
}

void CameraSign::setLimit(int limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    emit changed();
    update();
}

void CameraSign::paint(QPainter *painter)
{
    // Only negative values mean "no badge"; a limit of 0 is drawn as a figure.
    paintCameraSign(*painter, signRect(), m_redLight, m_limit >= 0 ? std::optional<int>(m_limit) : std::nullopt);
}

NoOvertakingSign::NoOvertakingSign(QQuickItem *parent) : RoadSignItem(parent) {}

void NoOvertakingSign::setHgv(bool hgv)
{
    if (hgv == m_hgv)
        return;
    m_hgv = hgv;
    emit hgvChanged();
    update();
}

void NoOvertakingSign::paint(QPainter *painter) { paintNoOvertakingSign(*painter, signRect(), m_hgv); }

} // namespace corvane::ui
