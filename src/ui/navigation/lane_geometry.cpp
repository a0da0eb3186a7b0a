/*
 * Computes the lanes before a maneuver as shapes in perspective, from a wide bottom edge to a
 * narrow horizon. Frame gives the points of each boundary, bent at the top by a lane's turn;
 * laneGeometry samples them into fills, lines and arrows, and dashPhase picks the dash steps to
 * draw. The fills and lines share the same curves, so they meet exactly.
 */
#include "ui/navigation/lane_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace corvane::ui::navlanes {

namespace {
constexpr int kFillSteps = 24;
constexpr int kSolidSteps = 24;
constexpr int kDashSteps = 60;
constexpr double kDashOn = 0.55;
constexpr double kDashMetres = 9;
constexpr double kTopShare = 0.44;  // the road's width at the horizon, of the canvas
constexpr double kBend = 0.9;       // of a lane's top width, toward its turn
constexpr double kControl = 0.7;    // the curve's control point, of the way to the unbent top
// The curve parameter at which the arrow sits, in the lower part of the lane.
constexpr double kArrowAt = 0.3;
constexpr double kArrowShare = 0.7;
constexpr double kArrowMax = 34;

const QColor kTakeTop = QColor::fromRgba(0xFF64B5F6);
const QColor kTakeBottom = QColor::fromRgba(0xFF1E88E5);
const QColor kOtherTop = QColor::fromRgba(0xFF6A717A);
const QColor kOtherBottom = QColor::fromRgba(0xFF474C53);
const QColor kAllowedArrow = QColor::fromRgba(0xFFE3F2FD);

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

// The road's lines meeting the bottom and the top edge, and the curves between.
struct Frame {
    double w, h;
    int n;

    // Leaves 4 units at each side: with a width of 240 and three lanes, the outer lines start at 4
    // and 236.
    double bottomX(int i) const { return (w - 8) * i / n + 4; }
    double topX(int i) const
    {
        // The top is centred: a width of 240 gives a road 105.6 wide, from 67.2 to 172.8.
        const double t = kTopShare * w;
        return (w - t) / 2 + t * i / n;
    }
    // Scales with the lane's top width, so more lanes bend less. For three lanes on 240 it is
    // 31.68 for each unit of laneSide.
    double shift(const QString &arrow) const { return kTopShare * w / n * kBend * nav::laneSide(arrow); }
    // Line i bent by `s` at the top, at height fraction t.
    QPointF at(int i, double s, double t) const
    {
        // A quadratic curve whose control point lies on the unbent line, so each lane leaves the
        // bottom straight and bends further up. Height does not grow evenly with t: at 0.5 y is
        // 0.4 h, already 0.6 of the way up.
        const QPointF p0(bottomX(i), h);
        const QPointF c = p0 + kControl * (QPointF(topX(i), 0) - p0);
        const QPointF p2(topX(i) + s, 0);
        const double u = 1 - t;
        return u * u * p0 + 2 * u * t * c + t * t * p2;
    }
};
} // namespace

QString laneIcon(const QString &indication)
{
    if (indication == QLatin1String("left"))
        return QStringLiteral("turn_left");
    if (indication == QLatin1String("slight_left") || indication == QLatin1String("merge_to_left"))
        return QStringLiteral("turn_slight_left");
    if (indication == QLatin1String("sharp_left"))
        return QStringLiteral("turn_sharp_left");
    if (indication == QLatin1String("right"))
        return QStringLiteral("turn_right");
    if (indication == QLatin1String("slight_right") || indication == QLatin1String("merge_to_right"))
        return QStringLiteral("turn_slight_right");
    if (indication == QLatin1String("sharp_right"))
        return QStringLiteral("turn_sharp_right");
    if (indication == QLatin1String("reverse"))
        return QStringLiteral("u_turn_left");
    // An indication not listed above is drawn as straight.
    return QStringLiteral("straight");
}

int laneViewWidth(int lanes) { return std::clamp(lanes * 60, 170, 400); }

double dashPhase(double m, double along)
{
    // The divisor shrinks with height, packing the dashes closer toward the horizon: the lower
    // half holds about 2.3 periods, the whole height about 8.4. A growing distance shifts the
    // pattern down toward the vehicle.
    const double x = m / (1 - 0.62 * m) * 3.2 + along / kDashMetres;
    // Taking off the floor keeps the phase from 0 up to 1, for negative distances too.
    return x - std::floor(x);
}

LaneGeometry laneGeometry(const nav::LaneChoice &choice, double along, QSizeF size)
{
    LaneGeometry g;
    const int n = int(choice.arrows.size());
    if (n == 0 || size.isEmpty())
        return g;
    const Frame f{size.width(), size.height(), n};
    std::vector<double> shifts;
    for (const QString &arrow : choice.arrows)
        shifts.push_back(f.shift(arrow));
    // A flag list shorter than the arrows counts as false for the lanes it lacks.
    const auto preferred = [&choice](int j) { return j < choice.preferred.size() && choice.preferred[j]; };
    const auto allowed = [&choice](int j) { return j < choice.allowed.size() && choice.allowed[j]; };

    for (int j = 0; j < n; ++j) {
        LaneFill fill;
        // Up the left edge, then back down the right one, both with this lane's own bend, so the
        // outline closes without crossing itself.
        for (int k = 0; k <= kFillSteps; ++k)
            fill.outline << f.at(j, shifts[j], double(k) / kFillSteps);
        for (int k = kFillSteps; k >= 0; --k)
            fill.outline << f.at(j + 1, shifts[j], double(k) / kFillSteps);
        // Preferred is tested first, so a lane that is both gets the full colour.
        if (preferred(j)) {
            fill.top = kTakeTop;
            fill.bottom = kTakeBottom;
        } else if (allowed(j)) {
            fill.top = withAlpha(kTakeTop, 0.45);
            fill.bottom = withAlpha(kTakeBottom, 0.45);
        } else {
            fill.top = kOtherTop;
            fill.bottom = kOtherBottom;
        }
        g.fills.push_back(std::move(fill));
    }

    for (int i = 0; i <= n; ++i) {
        // An outer line has a lane on one side only, and is therefore solid.
        const std::optional<double> left = i > 0 ? std::optional(shifts[i - 1]) : std::nullopt;
        const std::optional<double> right = i < n ? std::optional(shifts[i]) : std::nullopt;
        LaneLine line;
        // Exact comparison works because lanes with the same side value go through the same
        // formula.
        if (left && right && *left == *right) {
            line.dashed = true;
            std::vector<LaneStroke> dashes;
            for (int k = 0; k < kDashSteps; ++k) {
                const QPointF a = f.at(i, *left, double(k) / kDashSteps);
                const QPointF b = f.at(i, *left, double(k + 1) / kDashSteps);
                // The height is measured from the step's middle point, since the dash pattern
                // follows height and not the curve's parameter.
                const double m = 1 - (a.y() + b.y()) / 2 / f.h;
                if (dashPhase(m, along) < kDashOn)
                    dashes.push_back({a, b, b.y() / f.h * 2.2 + 1.2});
            }
            line.curves.push_back(std::move(dashes));
        } else {
            // Where neighbours bend differently, two curves leave the same bottom point and part
            // toward the top, each along its own lane's edge.
            for (const std::optional<double> &s : {left, right}) {
                if (!s)
                    continue;
                std::vector<LaneStroke> curve;
                for (int k = 0; k < kSolidSteps; ++k) {
                    const QPointF a = f.at(i, *s, double(k) / kSolidSteps);
                    const QPointF b = f.at(i, *s, double(k + 1) / kSolidSteps);
                    // Strokes thin out with distance, from about 3.6 at the bottom to 1.4 at the
                    // top.
                    curve.push_back({a, b, b.y() / f.h * 2.2 + 1.4});
                }
                line.curves.push_back(std::move(curve));
            }
        }
        g.lines.push_back(std::move(line));
    }

    for (int j = 0; j < n; ++j) {
        const QPointF a = f.at(j, shifts[j], kArrowAt);
        const QPointF b = f.at(j + 1, shifts[j], kArrowAt);
        LaneArrow arrow;
        arrow.icon = laneIcon(choice.arrows[j]);
        arrow.centre = (a + b) / 2;
        // Both points have the same height, so the difference in x is the lane's width there. Five
        // lanes on a width of 300 give about 46 and an arrow of 32; wider lanes stop at 34.
        arrow.size = std::min(kArrowShare * std::abs(b.x() - a.x()), kArrowMax);
        arrow.color = preferred(j) ? QColor(Qt::white) : allowed(j) ? kAllowedArrow : withAlpha(Qt::white, 0.4);
        g.arrows.push_back(std::move(arrow));
    }
    return g;
}

} // namespace corvane::ui::navlanes
