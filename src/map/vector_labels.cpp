#include "map/vector_labels.h"

#include "core/vector_state.h"

#include "map/box_grid.h"

#include <QFontDatabase>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <span>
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

// How a box turned by an angle leans: the cosine and sine of the turn, without their signs.
struct Lean {
    double c, s;
};

Lean leanOf(double angle)
{
    const double r = angle * std::numbers::pi / 180;
    return {std::abs(std::cos(r)), std::abs(std::sin(r))};
}

// The bounds of a w x h box centred on `at` and turned as `lean` says.
QRectF turnedBox(QPointF at, double w, double h, Lean lean)
{
    const double bw = w * lean.c + h * lean.s, bh = w * lean.s + h * lean.c;
    return {at.x() - bw / 2, at.y() - bh / 2, bw, bh};
}

// A segment of a line under its labels: its direction, and the turn and the lean of glyphs laid
// on it forwards ([0]) and backwards ([1]), each worked out when first needed.
struct Segment {
    bool known = false;
    bool laid[2] = {false, false};
    double angle = 0;
    double up[2] = {0, 0};
    Lean lean[2] = {};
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

struct LabelCache::Store {
    // A point label's lines, wrapped at a size, and each line's run.
    struct Wrapped {
        double size;
        QStringList lines;
        std::vector<Run> runs;
        size_t glyphs = 0; // of all lines
    };
    struct Text {
        QString text;
        QStringList asLine;                    // the text as one line
        std::vector<std::pair<int, Run>> runs; // the text on one line, by pixel size
        std::vector<Wrapped> wrapped;          // by size
        // The anchors of the labels placed with this text in pass `pass`, with their style layers.
        quint64 pass = 0;
        std::vector<std::pair<size_t, QPointF>> anchors;
    };
    struct Font {
        int px;
        QRawFont font;
        double lineHeight;
    };
    struct Candidate {
        size_t layer;
        Text *text;
        size_t first, count; // in `points`
        double size;
    };

    explicit Store(size_t bound) : bound(bound) {}

    const Font &font(double size)
    {
        const int px = std::max(1, int(std::lround(size)));
        for (const Font &f : fonts) {
            if (f.px == px)
                return f;
        }
        const QRawFont raw = labelRawFont(px);
        return fonts.emplace_back(Font{px, raw, raw.ascent() + raw.descent()});
    }

    // The text of a label, one for each text in code units: bytes that are no UTF-8 may come out
    // as the same text as other bytes.
    Text &text(const std::string &utf8)
    {
        const auto [it, added] = byUtf8.try_emplace(utf8, nullptr);
        if (added) {
            const QString decoded = QString::fromStdString(utf8);
            const auto [t, fresh] = texts.try_emplace(decoded);
            if (fresh) {
                t->second.text = decoded;
                t->second.asLine = QStringList{decoded};
            }
            it->second = &t->second;
        }
        return *it->second;
    }

    // The anchors placed with a text in this pass.
    std::vector<std::pair<size_t, QPointF>> &anchors(Text &t) const
    {
        if (t.pass != pass) {
            t.pass = pass;
            t.anchors.clear();
        }
        return t.anchors;
    }

    static const Run &run(Text &t, const Font &f)
    {
        for (const auto &[px, r] : t.runs) {
            if (px == f.px)
                return r;
        }
        return t.runs.emplace_back(f.px, shape(f.font, t.text)).second;
    }

    static const Wrapped &wrapped(Text &t, double size, const Font &f)
    {
        for (const Wrapped &w : t.wrapped) {
            if (w.size == size || (std::isnan(w.size) && std::isnan(size))) // kept once, whatever the size
                return w;
        }
        Wrapped w{size, wrap(t.text, f.font, kWrapEm * size), {}};
        for (const QString &line : w.lines) {
            w.runs.push_back(shape(f.font, line));
            w.glyphs += size_t(w.runs.back().glyphs.size());
        }
        return t.wrapped.emplace_back(std::move(w));
    }

    size_t bound;
    int clears = 0;
    quint64 pass = 0;
    std::unordered_map<std::string, Text *> byUtf8;
    std::unordered_map<QString, Text> texts;
    std::vector<Font> fonts;
    // The working space of a pass, kept for its room.
    std::vector<Candidate> candidates;
    std::vector<QPointF> points;
    std::vector<double> at;
    std::vector<Segment> segments;
    std::vector<PlacedGlyph> glyphs;
    BoxGrid grid;
};

LabelCache::LabelCache(size_t bound) : m_store(std::make_unique<Store>(bound)) {}
LabelCache::~LabelCache() = default;
size_t LabelCache::texts() const { return m_store->byUtf8.size(); }
int LabelCache::clears() const { return m_store->clears; }

std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view)
{
    LabelCache fresh;
    return placeLabels(sources, theme, view, fresh);
}

std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view,
                                     LabelCache &cache)
{
    clearVectorUpperState(); // road names take an angle, a sine and a cosine a glyph
    using Store = LabelCache::Store;
    Store &store = *cache.m_store;
    // Emptied only here, between passes: a pass holds on to its texts.
    if (store.byUtf8.size() > store.bound) {
        store.byUtf8.clear();
        store.texts.clear();
        ++store.clears;
    }
    ++store.pass;
    std::vector<Store::Candidate> &candidates = store.candidates;
    std::vector<QPointF> &points = store.points;
    candidates.clear();
    points.clear();
    for (const LabelSource &src : sources) {
        for (const VectorLabel &l : src.tile->labels) {
            // Labels that cannot be placed are left out from the start.
            if (l.styleLayer >= theme.layers.size() || l.text.empty())
                continue;
            const size_t first = points.size();
            if (l.alongLine) {
                for (const QPointF &p : l.line)
                    points.push_back(src.toScreen(p));
            } else {
                points.push_back(src.toScreen(l.at));
            }
            candidates.push_back({l.styleLayer, &store.text(l.text), first, points.size() - first, l.size});
        }
    }
    // Later style layers first; within a layer, in tile order (the centre's tiles first).
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Store::Candidate &a, const Store::Candidate &b) { return a.layer > b.layer; });

    std::vector<PlacedLabel> placed;
    store.grid.reset(view);
    const auto fits = [&](const QRectF &box) { return view.contains(box) && !store.grid.overlaps(box); };
    // Whether a glyph's box reaches more than a pixel beyond the view: then the label's box, which
    // holds it, does not fit either, and the label's other glyphs need not be laid. The pixel is
    // far more than the rounding of the label's box at the sizes a view has; beyond those no box
    // is thrown out early.
    const QRectF reach = view.normalized().adjusted(-1, -1, 1, 1);
    const bool viewSized = std::max({std::abs(reach.left()), std::abs(reach.right()), std::abs(reach.top()),
                                     std::abs(reach.bottom())}) < 1e9;
    const auto beyondView = [&](const QRectF &glyph) {
        if (!viewSized || glyph.isNull()) // a null box adds nothing to the label's
            return false;
        const QRectF g = glyph.normalized();
        return g.left() < reach.left() || g.right() > reach.right() || g.top() < reach.top()
            || g.bottom() > reach.bottom();
    };
    const auto place = [&](PlacedLabel &&label, const Store::Candidate &c) {
        store.anchors(*c.text).emplace_back(c.layer, label.at);
        store.grid.add(label.box);
        placed.push_back(std::move(label));
    };
    // Whether a label of the same layer and text was placed within `within` of `at`.
    const auto repeated = [&](const Store::Candidate &c, QPointF at, double within) {
        for (const auto &[layer, q] : store.anchors(*c.text)) {
            if (layer == c.layer && std::hypot(q.x() - at.x(), q.y() - at.y()) < within)
                return true;
        }
        return false;
    };
    for (const Store::Candidate &c : candidates) {
        const StyleLayer &style = theme.layers[c.layer];
        const Store::Font &font = store.font(c.size);
        const std::span<const QPointF> line(points.data() + c.first, c.count);
        const double lineHeight = font.lineHeight;
        const double halo = style.haloWidth;
        if (!style.alongLine) {
            if (line.empty())
                continue;
            const QPointF at = line.front();
            // A place named in two neighbouring tiles comes once.
            if (repeated(c, at, 4 * c.size))
                continue;
            const Store::Wrapped &wrapped = Store::wrapped(*c.text, c.size, font);
            double w = 0;
            const double h = lineHeight * wrapped.lines.size();
            for (const Run &run : wrapped.runs)
                w = std::max(w, run.width);
            const QRectF box(at.x() - w / 2 - halo, at.y() - h / 2 - halo, w + 2 * halo, h + 2 * halo);
            if (!fits(box))
                continue;
            PlacedLabel label{wrapped.lines, at, 0, c.size, style.color, style.haloColor, halo, box, {}};
            label.glyphs.reserve(wrapped.glyphs);
            for (size_t i = 0; i < wrapped.runs.size(); ++i) {
                const Run &run = wrapped.runs[i];
                double x = at.x() - run.width / 2;
                const double y = at.y() - h / 2 + (double(i) + 0.5) * lineHeight;
                for (int g = 0; g < run.glyphs.size(); ++g) {
                    label.glyphs.push_back({run.glyphs[g], QPointF(x + run.advances[g].x() / 2, y), 0});
                    x += run.advances[g].x();
                }
            }
            place(std::move(label), c);
            continue;
        }
        // Along a line: candidate spots every 250 px, starting half way into the first stretch.
        const Run &run = Store::run(*c.text, font);
        const double w = run.width, h = lineHeight;
        double length = 0;
        std::vector<double> &at = store.at;
        at.assign(1, 0);
        for (size_t i = 1; i < line.size(); ++i)
            at.push_back(length += std::hypot(line[i].x() - line[i - 1].x(), line[i].y() - line[i - 1].y()));
        if (length < w || line.size() < 2)
            continue;
        std::vector<Segment> &segments = store.segments;
        segments.assign(line.size() - 1, Segment());
        const auto angleAt = [&](size_t k) -> double {
            Segment &st = segments[k];
            if (!st.known) {
                st.angle = angleOf(line[k + 1] - line[k]);
                st.known = true;
            }
            return st.angle;
        };
        const auto laid = [&](size_t k, bool reversed) -> const Segment & {
            Segment &st = segments[k];
            const int way = reversed ? 1 : 0;
            if (!st.laid[way]) {
                st.up[way] = normal(angleAt(k) + (reversed ? 180 : 0));
                st.lean[way] = leanOf(st.up[way]);
                st.laid[way] = true;
            }
            return st;
        };
        // The segment under a distance along the line: the first that ends at or past it (the last
        // if none does). `from` are earlier answers: every segment before one ends short of its
        // distance, and so short of any distance past it, so that the search may start there.
        struct Mark {
            double d;
            size_t k;
        };
        const auto segmentAt = [&](double d, std::initializer_list<Mark> from) {
            size_t k = 0;
            for (const Mark &m : from) {
                if (d >= m.d)
                    k = std::max(k, m.k);
            }
            while (k + 2 < at.size() && at[k + 1] < d)
                ++k;
            return k;
        };
        // The point at a distance along the line, on segment k.
        const auto pointAt = [&](double d, size_t k) {
            const double t = at[k + 1] > at[k] ? std::clamp((d - at[k]) / (at[k + 1] - at[k]), 0.0, 1.0) : 0;
            return line[k] + (line[k + 1] - line[k]) * t;
        };
        size_t a = 0;
        const double first = std::fmod(length / 2, kLineSpacing);
        for (double s = std::max(first, w / 2); s + w / 2 <= length; s += kLineSpacing) {
            // The segments under the label must not bend more than 45° from each other. Spots
            // come in order along the line: the first segment under one is not before the last
            // spot's.
            while (a + 1 < at.size() && at[a + 1] < s - w / 2)
                ++a;
            size_t b = a;
            while (b + 1 < at.size() && at[b + 1] < s + w / 2)
                ++b;
            const double base = angleAt(a);
            bool straight = true;
            for (size_t k = a + 1; k <= b && k + 1 < line.size(); ++k)
                straight = straight && turn(base, angleAt(k)) < kMaxBend;
            if (!straight)
                continue;
            // Every segment before the first under the label ends short of it.
            const Mark under{s - w / 2, std::min(a, at.size() - 2)};
            const Mark spot{s, segmentAt(s, {under})};
            const QPointF p = pointAt(s, spot.k);
            if (repeated(c, p, kLineSpacing * 0.8))
                continue;
            // Read upright: laid from the end of the stretch when its chord points leftwards.
            const Mark end{s + w / 2, segmentAt(s + w / 2, {spot})};
            const Mark start{s - w / 2, segmentAt(s - w / 2, {under})};
            const QPointF chord = pointAt(end.d, end.k) - pointAt(start.d, start.k);
            const bool reversed = std::abs(angleOf(chord)) > 90;
            const int way = reversed ? 1 : 0;
            std::vector<PlacedGlyph> &glyphs = store.glyphs;
            glyphs.clear();
            Mark glyph = reversed ? end : start;
            double offset = 0;
            QRectF box;
            bool beyond = false;
            for (int g = 0; g < run.glyphs.size() && !beyond; ++g) {
                const double advance = run.advances[g].x();
                const double d = reversed ? s + w / 2 - offset - advance / 2 : s - w / 2 + offset + advance / 2;
                glyph = {d, segmentAt(d, {start, glyph})};
                const QPointF q = pointAt(d, glyph.k);
                const Segment &st = laid(glyph.k, reversed);
                glyphs.push_back({run.glyphs[g], q, st.up[way]});
                const QRectF glyphBox = turnedBox(q, advance + 2 * halo, h + 2 * halo, st.lean[way]);
                beyond = beyondView(glyphBox);
                box = box.united(glyphBox);
                offset += advance;
            }
            if (beyond || !fits(box))
                continue;
            place({c.text->asLine, p, normal(angleOf(chord) + (reversed ? 180 : 0)), c.size, style.color,
                   style.haloColor, halo, box, glyphs},
                  c);
        }
    }
    return placed;
}

} // namespace corvane::map
