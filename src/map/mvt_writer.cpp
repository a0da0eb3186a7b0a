/*
 * Turns layers into vector tile bytes, and builds such layers from plain lists of points and
 * properties. The encoder walks layers, features and values, writing geometry as rounded offsets
 * from a moving position. The builder gathers features into an arena as index ranges, as the
 * decoder does, and only take() turns them into spans. Until then the features it holds have no
 * tags or parts to read, so a layer has to be taken before it is encoded.
 */
#include "map/mvt_writer.h"

#include <protozero/pbf_writer.hpp>

#include <cmath>

namespace corvane::map {

namespace {

// Packs a command the way readGeometry unpacks it: a line-to of 3 points is (3 << 3) | 2 = 26.
uint32_t command(uint32_t id, uint32_t count) { return (count << 3) | id; }

void writeGeometry(const TileFeature &f, std::vector<uint32_t> &out)
{
    // The position runs on through all parts of the feature, as the reader expects.
    int64_t cx = 0, cy = 0;
    const auto moveBy = [&](QPointF p) {
        const int64_t x = std::llround(p.x()), y = std::llround(p.y());
        out.push_back(protozero::encode_zigzag32(int32_t(x - cx)));
        out.push_back(protozero::encode_zigzag32(int32_t(y - cy)));
        // Keeping the rounded position stops rounding errors from adding up: x values 0.4, 0.8 and
        // 1.2 round to 0, 1 and 1 and are written as offsets 0, 1 and 0.
        cx = x;
        cy = y;
    };
    for (const auto &part : f.parts) {
        if (part.empty())
            continue;
        out.push_back(command(1, 1));
        moveBy(part[0]);
        // A point part is a single move-to; points after its first are not written.
        if (f.type == GeometryType::Point)
            continue;
        size_t n = part.size();
        // The close-path stands for the edge back to the start, so a repeated last point is left
        // out. A ring of four points whose last equals its first is written as a move-to, a
        // line-to of 2 and a close-path.
        if (f.type == GeometryType::Polygon && n > 1 && part.front() == part.back())
            --n;
        if (n > 1) {
            out.push_back(command(2, uint32_t(n - 1)));
            for (size_t i = 1; i < n; ++i)
                moveBy(part[i]);
        }
        if (f.type == GeometryType::Polygon)
            out.push_back(command(7, 1));
    }
}

} // namespace

std::string encodeVectorTile(const VectorTile &tile)
{
    std::string bytes;
    protozero::pbf_writer writer(bytes);
    for (const TileLayer &layer : tile.layers) {
        // A nested writer completes its message when it is destroyed, and its parent must not be
        // written to before that. The loop scopes of lw, fw and vw see to this order.
        protozero::pbf_writer lw(writer, 3);
        lw.add_uint32(15, 2);
        lw.add_string(1, layer.name);
        for (const TileFeature &f : layer.features) {
            protozero::pbf_writer fw(lw, 2);
            // An id of 0 is left out and reads back as 0, the default.
            if (f.id)
                fw.add_uint64(1, f.id);
            std::vector<uint32_t> tags;
            for (const auto &[k, v] : f.tags) {
                tags.push_back(k);
                tags.push_back(v);
            }
            if (!tags.empty())
                fw.add_packed_uint32(2, tags.begin(), tags.end());
            fw.add_enum(3, int32_t(f.type));
            std::vector<uint32_t> geometry;
            writeGeometry(f, geometry);
            fw.add_packed_uint32(4, geometry.begin(), geometry.end());
        }
        for (const std::string &k : layer.keys)
            lw.add_string(3, k);
        for (const FeatureValue &v : layer.values) {
            protozero::pbf_writer vw(lw, 4);
            if (const auto *s = std::get_if<std::string>(&v))
                vw.add_string(1, *s);
            else if (const auto *d = std::get_if<double>(&v)) {
                // Whole numbers go out as integers, and readValue turns them back into double, so
                // 3.0 survives. The bound lies below 2^53, where every whole double converts
                // exactly; larger ones, infinities and NaN are written as doubles.
                if (*d == std::floor(*d) && std::abs(*d) < 9e15)
                    vw.add_sint64(6, int64_t(*d));
                else
                    vw.add_double(3, *d);
            } else if (const auto *b = std::get_if<bool>(&v))
                vw.add_bool(7, *b);
        }
        lw.add_uint32(5, layer.extent);
    }
    return bytes;
}

TileLayerBuilder::TileLayerBuilder(std::string name, uint32_t extent)
{
    m_layer.name = std::move(name);
    m_layer.extent = extent;
}

void TileLayerBuilder::add(GeometryType type, const std::vector<std::vector<QPointF>> &parts,
                           const std::vector<std::pair<std::string, FeatureValue>> &properties)
{
    TileArena &arena = *m_arena;
    TileFeature f;
    f.type = type;
    TileArena::Ranges ranges;
    // Returns the position of an equal item or appends it, so a repeated key or value is stored
    // once. Values of different kinds are not equal: true and 1.0 get separate entries. The search
    // is linear, so adding slows as the lists grow.
    const auto indexOf = [](auto &list, const auto &item) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == item)
                return uint32_t(i);
        }
        list.push_back(item);
        return uint32_t(list.size() - 1);
    };
    ranges.tags = uint32_t(arena.tags.size());
    for (const auto &[k, v] : properties)
        arena.tags.emplace_back(indexOf(m_layer.keys, k), indexOf(m_layer.values, v));
    ranges.tagsEnd = uint32_t(arena.tags.size());
    ranges.parts = uint32_t(arena.partRanges.size());
    ranges.polygons = uint32_t(arena.polygons.size());
    double outlineTurn = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::vector<QPointF> &part = parts[i];
        arena.partRanges.emplace_back(uint32_t(arena.points.size()), uint32_t(part.size()));
        arena.points.insert(arena.points.end(), part.begin(), part.end());
        if (type != GeometryType::Polygon)
            continue;
        double turn = 0;
        // Twice the signed area, as only the sign matters. For an empty part b wraps around, but
        // the loop body does not run and turn stays 0.
        for (size_t a = 0, b = part.size() - 1; a < part.size(); b = a++)
            turn += part[b].x() * part[a].y() - part[a].x() * part[b].y();
        if (outlineTurn == 0)
            outlineTurn = turn;
        // Every part is kept here, so i is already the index within the feature. A ring without
        // area stays as a part but is not marked as an outline, and does not set the direction
        // either.
        if (turn != 0 && (turn > 0) == (outlineTurn > 0))
            arena.polygons.push_back(uint32_t(i));
    }
    ranges.partsEnd = uint32_t(arena.partRanges.size());
    ranges.polygonsEnd = uint32_t(arena.polygons.size());
    arena.featureRanges.push_back(ranges);
    m_layer.features.push_back(f);
}

TileLayer TileLayerBuilder::take()
{
    // Spans are made only now because add() may still move the arrays. Parts must be bound before
    // the features that point to them.
    m_arena->bindParts();
    m_arena->bind(m_layer.features, 0);
    // Handing over the pointer leaves the arena where it is, so the spans stay valid, and copies
    // of the layer share it. The fresh arena keeps later add() calls from changing one already
    // given away.
    m_layer.storage = std::move(m_arena);
    m_arena = std::make_shared<TileArena>();
    return std::move(m_layer);
}

} // namespace corvane::map
