/*
 * Paints side views of vehicles from tables of simple shapes, alone or coupled to a trailer, and
 * offers them as Qt Quick items. paintVehicle() scales the painter so that 40 drawing units fill
 * the wanted height, draws the trailer first, then shifts right by motorAt() and draws the motor
 * vehicle. comboWidth() builds on the same offset, so an item's implicit width fits what is
 * painted. Setters emit shapeChanged, which the base constructor ties to resizing and repainting.
 */
#include "ui/vehicles/vehicle_icons.h"

#include "i18n/tr.h"
#include "ui/theme.h"

#include <QPainter>
#include <QPainterPath>

#include <initializer_list>
#include <vector>

namespace corvane::ui::vehicles {

namespace {

constexpr double kUnitHeight = 40;
constexpr double kUnitWidth = 64;

enum class Role { body, accent, stripe };

// One step of an outline: move, line or quadratic curve (control point first).
struct Step {
    enum Op { move, line, quad } op;
    double x1, y1, x2 = 0, y2 = 0;
};

// One filled shape of a kind's table.
struct Shape {
    enum Kind { box, outline, circle, cab } kind;
    Role role = Role::body;
    double l = 0, t = 0, r = 0, b = 0, radius = 0; // box; circle: (l, t) and radius; cab: back l, width r, roof t
    std::vector<Step> steps;                       // outline
};

struct Wheel {
    double x;
    double y = 33;
};

struct Kind {
    std::vector<Shape> shapes;
    std::vector<Wheel> wheels;
};

Shape box(Role role, double l, double t, double r, double b, double radius)
{
    return Shape{Shape::box, role, l, t, r, b, radius, {}};
}

Shape outline(Role role, std::initializer_list<Step> steps)
{
    return Shape{Shape::outline, role, 0, 0, 0, 0, 0, steps};
}

// The first point becomes the move and the rest become lines; pathOf() closes the figure, so the
// first point need not be repeated.
Shape polygon(Role role, std::initializer_list<std::pair<double, double>> points)
{
    Shape s{Shape::outline, role, 0, 0, 0, 0, 0, {}};
    for (const auto &[x, y] : points)
        s.steps.push_back({s.steps.empty() ? Step::move : Step::line, x, y});
    return s;
}

// `x` is the back edge, `w` the width and `t` the roof; pathOf() puts the floor at 30. The
// tractor's cab(30, 20, 8) thus spans x 30 to 50 and y 8 to 30.
Shape cab(double x, double w = 17, double t = 10)
{
    return Shape{Shape::cab, Role::body, x, t, w, 0, 0, {}};
}

Shape circle(Role role, double x, double y, double radius)
{
    return Shape{Shape::circle, role, x, y, 0, 0, radius, {}};
}

// The shape table, before mirroring.
const Kind &kindOf(const QString &type)
{
    using R = Role;
    // The tables are built on first use and kept as statics, so returned references stay valid.
    // Order within a table is paint order: a stripe or window must follow the body it lies on.
    // Towed kinds are entered with their coupling at the low-x end, because draw() mirrors them.
    static const Kind tractor{{cab(30, 20, 8), box(R::body, 10, 26, 51, 30.5, 1.5), box(R::accent, 12, 22.5, 22, 25.1, 1.2)},
                              {{16}, {25}, {44}}};
    static const Kind truck{{box(R::body, 4, 6, 37, 28, 2.5), box(R::stripe, 6, 9, 35, 10.6, 0.8), cab(39, 18, 10),
                             box(R::body, 4, 27, 56, 30.5, 1.2)},
                            {{12}, {21}, {48}}};
    static const Kind van{{outline(R::body, {{Step::move, 8, 8}, {Step::line, 42, 8}, {Step::quad, 48, 8, 52, 16},
                                             {Step::line, 57, 19}, {Step::quad, 59, 20, 59, 23}, {Step::line, 59, 30},
                                             {Step::line, 5, 30}, {Step::line, 5, 11}, {Step::quad, 5, 8, 8, 8}}),
                           box(R::accent, 42, 11, 50, 17, 1.5), box(R::accent, 30, 11, 39, 17, 1.5)},
                          {{16}, {48}}};
    static const Kind car{
        {outline(R::body, {{Step::move, 10, 18}, {Step::line, 18, 11}, {Step::quad, 20, 9.5, 23, 9.5},
                           {Step::line, 38, 9.5}, {Step::quad, 41, 9.5, 43, 11}, {Step::line, 50, 17},
                           {Step::line, 56, 19}, {Step::quad, 59, 20, 59, 23}, {Step::line, 59, 29},
                           {Step::line, 5, 29}, {Step::line, 5, 22}, {Step::quad, 5, 18.5, 10, 18}}),
         polygon(R::accent, {{19, 17}, {23, 12.5}, {30, 12.5}, {30, 17}}),
         polygon(R::accent, {{33, 17}, {33, 12.5}, {38.5, 12.5}, {44, 17}})},
        {{17, 30}, {48, 30}}};
    static const Kind semitrailer{{box(R::body, 2, 5, 60, 26, 2.5), box(R::stripe, 4, 8, 58, 9.6, 0.8),
                                   box(R::body, 44, 26, 58, 29.5, 1.2), box(R::body, 12, 26, 14, 32, 0),
                                   box(R::body, 9.5, 31, 16.5, 33, 1), box(R::accent, 1, 25, 7, 27.4, 1.2)},
                                  {{43}, {51}, {59}}};
    static const Kind trailer{{box(R::body, 12, 6, 58, 26, 2.5), box(R::stripe, 14, 9, 56, 10.6, 0.8),
                               box(R::body, 12, 26, 58, 29.5, 1.2),
                               polygon(R::body, {{12, 27}, {1, 29}, {1, 30.5}, {12, 30}}),
                               circle(R::accent, 1.5, 29.8, 1.4)},
                              {{20}, {28}, {48}}};
    static const Kind plain{{box(R::body, 6, 8, 58, 30, 3)}, {{16}, {48}}};

    if (type == u"tractor")
        return tractor;
    if (type == u"truck")
        return truck;
    if (type == u"van")
        return van;
    if (type == u"car")
        return car;
    if (type == u"semitrailer")
        return semitrailer;
    if (type == u"trailer")
        return trailer;
    // An unknown or empty kind still gets a picture: a plain box on two wheels.
    return plain;
}

QPainterPath pathOf(const Shape &s)
{
    QPainterPath path;
    switch (s.kind) {
    case Shape::box:
        path.addRoundedRect(QRectF(QPointF(s.l, s.t), QPointF(s.r, s.b)), s.radius, s.radius);
        break;
    case Shape::circle:
        path.addEllipse(QPointF(s.l, s.t), s.radius, s.radius);
        break;
    case Shape::outline:
        for (const Step &step : s.steps) {
            switch (step.op) {
            case Step::move: path.moveTo(step.x1, step.y1); break;
            case Step::line: path.lineTo(step.x1, step.y1); break;
            case Step::quad: path.quadTo(step.x1, step.y1, step.x2, step.y2); break;
            }
        }
        path.closeSubpath();
        break;
    case Shape::cab: {
        const double x = s.l, t = s.t, w = s.r;
        path.moveTo(x + 2.5, t);
        path.lineTo(x + w - 5, t);
        path.quadTo(x + w - 1.5, t, x + w - 0.5, t + 4);
        path.lineTo(x + w, 30);
        path.lineTo(x, 30);
        path.lineTo(x, t + 2.5);
        path.quadTo(x, t, x + 2.5, t);
        path.closeSubpath();
        break;
    }
    }
    return path;
}

// The opacity goes back to 1 so that a stripe's 0.35 does not thin the shapes after it.
void fill(QPainter &p, const QPainterPath &path, const QColor &colour, double opacity = 1)
{
    p.setOpacity(opacity);
    p.fillPath(path, colour);
    p.setOpacity(1);
}

void roundRect(QPainter &p, double x, double y, double w, double h, double r, const QColor &colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    fill(p, path, colour);
}

void wheel(QPainter &p, const Wheel &w, const VehicleColours &c)
{
    // Largest circle first, since each covers the middle of the one before: the surface-coloured
    // one cuts the wheel out of the body, the ink one is the tyre and the smallest the hub.
    for (const auto &[radius, colour] : {std::pair{4.6, c.surface}, {3.9, c.ink}, {1.5, c.surface}}) {
        QPainterPath path;
        path.addEllipse(QPointF(w.x, w.y), radius, radius);
        fill(p, path, colour);
    }
}

// One kind in the box at the painter's origin; towed kinds mirrored so their coupling points right.
void draw(QPainter &p, const QString &type, const VehicleColours &c)
{
    p.save();
    // Maps x to 64 - x, so the trailer's drawbar tip at 1 lands on 63. The save() and restore()
    // around it keep the flip from the vehicle drawn next.
    if (isTowedKind(type)) {
        p.translate(kUnitWidth, 0);
        p.scale(-1, 1);
    }
    for (const Shape &s : kindOf(type).shapes) {
        const QPainterPath path = pathOf(s);
        switch (s.role) {
        case Role::body: fill(p, path, c.ink); break;
        case Role::accent: fill(p, path, c.accent); break;
        case Role::stripe: fill(p, path, c.surface, 0.35); break;
        }
        // The windows follow from the cab's size instead of the table. For the tractor's 20-unit
        // cab at x = 30 the front one spans 43 to 48.2 and the side one 32.5 to 41, which leaves a
        // 2-unit pillar.
        if (s.kind == Shape::cab) {
            const double x = s.l, t = s.t, w = s.r;
            roundRect(p, x + w - 7, t + 2.5, 5.2, 7, 1.5, c.accent);
            roundRect(p, x + 2.5, t + 2.5, w - 11.5, 5.5, 1.2, c.accent);
        }
    }
    for (const Wheel &w : kindOf(type).wheels)
        wheel(p, w, c);
    p.restore();
}

} // namespace

// Matching is exact, so "Truck" comes back as it is; the Bulgarian words are the source texts
// handed to tr().
QString vehicleLabel(const QString &type)
{
    if (type == u"tractor")
        return i18n::tr(QStringLiteral("Влекач"));
    if (type == u"truck")
        return i18n::tr(QStringLiteral("Камион"));
    if (type == u"van")
        return i18n::tr(QStringLiteral("Бус"));
    if (type == u"car")
        return i18n::tr(QStringLiteral("Кола"));
    if (type == u"semitrailer")
        return i18n::tr(QStringLiteral("Полуремарке"));
    if (type == u"trailer")
        return i18n::tr(QStringLiteral("Ремарке"));
    return type;
}

bool isTowedKind(const QString &type)
{
    return type == u"semitrailer" || type == u"trailer";
}

double motorAt(const QString &type, const QString &trailerType)
{
    // The semitrailer reaches over the tractor: its mirrored body ends at 62, while the tractor's
    // chassis starts at 43 + 10 = 53.
    if (type == u"tractor" && trailerType == u"semitrailer")
        return 43;
    // `k` is where the motor vehicle's own drawing starts. Subtracting it from 63, the drawbar tip
    // of a mirrored trailer, makes the two touch: a truck is shifted by 63 - 4 = 59, so its
    // chassis begins at 63. Other pairings get 2 units more.
    const double k = type == u"tractor" ? 10 : type == u"truck" ? 4 : 5;
    return 63 - k + (trailerType == u"trailer" ? 0 : 2);
}

double comboWidth(const QString &type, const QString &trailerType)
{
    // One unit past the right edge of the tractor (51), truck (57) and van or car (59). A tractor
    // with a semitrailer comes to 43 + 52 = 95, a truck with a trailer to 59 + 58 = 117.
    const double motor = type == u"tractor" ? 52 : type == u"truck" ? 58 : 60;
    return motorAt(type, trailerType) + motor;
}

void paintVehicle(QPainter &painter, const QString &type, const QString &trailerType, double height,
                  const VehicleColours &colours)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = height / kUnitHeight;
    painter.scale(scale, scale);
    if (!trailerType.isEmpty()) {
        draw(painter, trailerType, colours);
        painter.translate(motorAt(type, trailerType), 0);
    }
    // Painted after the trailer, so the motor vehicle lies on top where they overlap.
    draw(painter, type, colours);
    painter.restore();
}

VehicleIcon::VehicleIcon(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    connect(&Theme::instance(), &Theme::changed, this, [this] { update(); });
    connect(this, &VehicleIcon::shapeChanged, this, [this] {
        resize();
        update();
    });
    // While the base class is being constructed, trailer() resolves to the base version, so the
    // first size is a single icon's; a trailer type set later resizes through shapeChanged.
    resize();
}

void VehicleIcon::setType(const QString &type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit shapeChanged();
}

void VehicleIcon::setSize(double size)
{
    if (qFuzzyCompare(m_size, size))
        return;
    m_size = size;
    emit shapeChanged();
}

void VehicleIcon::resize()
{
    // At the default size of 32 a single icon is 64 * 32 / 40 = 51.2 wide, a tractor with a
    // semitrailer 95 * 32 / 40 = 76.
    const QString towed = trailer();
    const double units = towed.isEmpty() ? kUnitWidth : comboWidth(m_type, towed);
    setImplicitSize(units * m_size / kUnitHeight, m_size);
}

void VehicleIcon::paint(QPainter *painter)
{
    const Theme &theme = Theme::instance();
    // The scale comes from the item's actual height(), which can differ from `size` when a layout
    // sets it.
    paintVehicle(*painter, m_type, trailer(), height(), {theme.onSurface(), theme.primary(), theme.surface()});
}

CombinationIcon::CombinationIcon(QQuickItem *parent)
    : VehicleIcon(parent)
{
}

// Clearing the type brings back the single icon's width, as resize() asks trailer() again.
void CombinationIcon::setTrailerType(const QString &type)
{
    if (m_trailerType == type)
        return;
    m_trailerType = type;
    emit shapeChanged();
}

} // namespace corvane::ui::vehicles
