#include "map/vector_labels.h"

#include <QFontDatabase>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <unordered_map>

namespace corvane::map {

namespace {

constexpr double kLineSpacing = 250;
constexpr double kMaxBend = 45;
constexpr double kWrapEm = 10;

// A line of text in the label font: its glyphs and their advances.
struct Run {
    QList<quint32> glyphs;
    QList<QPointF> advances;
    double width = 0;
};

Run shape(const QRawFont &font, const QString &text)
{
    Run r;
    r.glyphs = font.glyphIndexesForString(text);
    r.advances = font.advancesForGlyphIndexes(r.glyphs);
    for (const QPointF &a : r.advances)
        r.width += a.x();
    return r;
}

QStringList wrap(const QString &text, const QRawFont &font, double maxWidth)
{
    QStringList lines;
    QString current;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString tried = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
        if (!current.isEmpty() && shape(font, tried).width > maxWidth) {
            lines << current;
            current = word;
        } else {
            current = tried;
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

double angleOf(QPointF d) { return std::atan2(d.y(), d.x()) * 180 / std::numbers::pi; }

// An angle brought into -180 .. 180 degrees.
double normal(double a) { return std::fmod(a + 540, 360) - 180; }

double turn(double a, double b)
{
    double d = std::fmod(b - a + 540, 360) - 180;
    return std::abs(d);
}

// The bounds of a w x h box centred on `at` and turned by `angle` degrees.
QRectF turnedBox(QPointF at, double w, double h, double angle)
{
    const double r = angle * std::numbers::pi / 180;
    const double c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    const double bw = w * c + h * s, bh = w * s + h * c;
    return {at.x() - bw / 2, at.y() - bh / 2, bw, bh};
}

struct Candidate {
    size_t layer;
    size_t order;
    QString text;
    std::vector<QPointF> line; // screen; one point for point labels
    double size;
};

} // namespace

QFont labelFont(double pixelSize)
{
    // The built-in copy, so that labels look the same whatever fonts the system has.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/corvane/fonts/NotoSans-Regular.ttf"));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return families.isEmpty() ? QStringLiteral("Noto Sans") : families.front();
    }();
    QFont f(family);
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

QRawFont labelRawFont(double pixelSize)
{
    static std::mutex mutex;
    static std::map<int, QRawFont> fonts;
    const int px = std::max(1, int(std::lround(pixelSize)));
    std::lock_guard lock(mutex);
    auto it = fonts.find(px);
    if (it == fonts.end())
        it = fonts.emplace(px, QRawFont::fromFont(labelFont(px))).first;
    return it->second;
}

namespace {
constexpr int kLabelOutlinePx = 64; // the size outlines are loaded at
std::mutex labelOutlineMutex;
std::unordered_map<quint32, QPainterPath> labelOutlines;
int labelOutlineLoads = 0;
} // namespace

QPainterPath labelGlyphOutline(quint32 glyph, double pixelSize)
{
    QPainterPath outline;
    {
        std::lock_guard lock(labelOutlineMutex);
        auto it = labelOutlines.find(glyph);
        if (it == labelOutlines.end()) {
            ++labelOutlineLoads;
            it = labelOutlines.emplace(glyph, labelRawFont(kLabelOutlinePx).pathForGlyph(glyph)).first;
        }
        outline = it->second;
    }
    const double k = std::max(1, int(std::lround(pixelSize))) / double(kLabelOutlinePx);
    return QTransform::fromScale(k, k).map(outline);
}

int labelGlyphOutlineLoads()
{
    std::lock_guard lock(labelOutlineMutex);
    return labelOutlineLoads;
}

std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view)
{
    std::vector<Candidate> candidates;
    size_t order = 0;
    for (const LabelSource &src : sources) {
        for (const VectorLabel &l : src.tile->labels) {
            Candidate c{l.styleLayer, order++, QString::fromStdString(l.text), {}, l.size};
            if (l.alongLine) {
                for (const QPointF &p : l.line)
                    c.line.push_back(src.toScreen(p));
            } else {
                c.line.push_back(src.toScreen(l.at));
            }
            candidates.push_back(std::move(c));
        }
    }
    // Later style layers first; within a layer, in tile order (the centre's tiles first).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.layer > b.layer; });

    std::vector<PlacedLabel> placed;
    std::map<std::pair<size_t, QString>, std::vector<QPointF>> seen; // placed anchors by layer and text
    const auto fits = [&](const QRectF &box) {
        if (!view.contains(box))
            return false;
        for (const PlacedLabel &p : placed) {
            if (p.box.intersects(box))
                return false;
        }
        return true;
    };
    const auto repeated = [&](size_t layer, const QString &text, QPointF at, double within) {
        const auto it = seen.find({layer, text});
        if (it == seen.end())
            return false;
        for (const QPointF &q : it->second) {
            if (std::hypot(q.x() - at.x(), q.y() - at.y()) < within)
                return true;
        }
        return false;
    };
    for (const Candidate &c : candidates) {
        if (c.layer >= theme.layers.size() || c.text.isEmpty())
            continue;
        const StyleLayer &style = theme.layers[c.layer];
        const QRawFont font = labelRawFont(c.size);
        const double lineHeight = font.ascent() + font.descent();
        const double halo = style.haloWidth;
        PlacedLabel label{{}, {}, 0, c.size, style.color, style.haloColor, halo, {}, {}};
        if (!style.alongLine) {
            const QPointF at = c.line.front();
            // A place named in two neighbouring tiles comes once.
            if (repeated(c.layer, c.text, at, 4 * c.size))
                continue;
            label.lines = wrap(c.text, font, kWrapEm * c.size);
            double w = 0;
            const double h = lineHeight * label.lines.size();
            for (int i = 0; i < label.lines.size(); ++i) {
                const Run run = shape(font, label.lines[i]);
                w = std::max(w, run.width);
                double x = at.x() - run.width / 2;
                const double y = at.y() - h / 2 + (i + 0.5) * lineHeight;
                for (int g = 0; g < run.glyphs.size(); ++g) {
                    label.glyphs.push_back({run.glyphs[g], QPointF(x + run.advances[g].x() / 2, y), 0});
                    x += run.advances[g].x();
                }
            }
            label.at = at;
            label.box = QRectF(at.x() - w / 2 - halo, at.y() - h / 2 - halo, w + 2 * halo, h + 2 * halo);
            if (!fits(label.box))
                continue;
            seen[{c.layer, c.text}].push_back(at);
            placed.push_back(std::move(label));
            continue;
        }
        // Along a line: candidate spots every 250 px, starting half way into the first stretch.
        const Run run = shape(font, c.text);
        const double w = run.width, h = lineHeight;
        double length = 0;
        std::vector<double> at{0};
        for (size_t i = 1; i < c.line.size(); ++i)
            at.push_back(length += std::hypot(c.line[i].x() - c.line[i - 1].x(), c.line[i].y() - c.line[i - 1].y()));
        if (length < w || c.line.size() < 2)
            continue;
        // The point and the direction of the line at a distance along it.
        const auto along = [&](double d, double &angle) {
            size_t k = 0;
            while (k + 2 < at.size() && at[k + 1] < d)
                ++k;
            const double t = at[k + 1] > at[k] ? std::clamp((d - at[k]) / (at[k + 1] - at[k]), 0.0, 1.0) : 0;
            angle = angleOf(c.line[k + 1] - c.line[k]);
            return c.line[k] + (c.line[k + 1] - c.line[k]) * t;
        };
        const double first = std::fmod(length / 2, kLineSpacing);
        for (double s = std::max(first, w / 2); s + w / 2 <= length; s += kLineSpacing) {
            // The segments under the label must not bend more than 45° from each other.
            size_t a = 0;
            while (a + 1 < at.size() && at[a + 1] < s - w / 2)
                ++a;
            size_t b = a;
            while (b + 1 < at.size() && at[b + 1] < s + w / 2)
                ++b;
            const double base = angleOf(c.line[a + 1] - c.line[a]);
            bool straight = true;
            for (size_t k = a + 1; k <= b && k + 1 < c.line.size(); ++k)
                straight = straight && turn(base, angleOf(c.line[k + 1] - c.line[k])) < kMaxBend;
            if (!straight)
                continue;
            double ignored = 0;
            const QPointF p = along(s, ignored);
            if (repeated(c.layer, c.text, p, kLineSpacing * 0.8))
                continue;
            // Read upright: laid from the end of the stretch when its chord points leftwards.
            const QPointF chord = along(s + w / 2, ignored) - along(s - w / 2, ignored);
            const bool reversed = std::abs(angleOf(chord)) > 90;
            PlacedLabel l = label;
            l.lines = {c.text};
            l.at = p;
            l.angle = normal(angleOf(chord) + (reversed ? 180 : 0));
            double offset = 0;
            QRectF box;
            for (int g = 0; g < run.glyphs.size(); ++g) {
                const double advance = run.advances[g].x();
                const double d = reversed ? s + w / 2 - offset - advance / 2 : s - w / 2 + offset + advance / 2;
                double angle = 0;
                const QPointF q = along(d, angle);
                angle = normal(angle + (reversed ? 180 : 0));
                l.glyphs.push_back({run.glyphs[g], q, angle});
                box = box.united(turnedBox(q, advance + 2 * halo, h + 2 * halo, angle));
                offset += advance;
            }
            l.box = box;
            if (!fits(l.box))
                continue;
            seen[{c.layer, c.text}].push_back(p);
            placed.push_back(std::move(l));
        }
    }
    return placed;
}

} // namespace corvane::map
