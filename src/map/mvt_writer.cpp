#include "map/mvt_writer.h"

#include <protozero/pbf_writer.hpp>

#include <cmath>

namespace corvane::map {

namespace {

uint32_t command(uint32_t id, uint32_t count) { return (count << 3) | id; }

void writeGeometry(const TileFeature &f, std::vector<uint32_t> &out)
{
    int64_t cx = 0, cy = 0;
    const auto moveBy = [&](QPointF p) {
        const int64_t x = std::llround(p.x()), y = std::llround(p.y());
        out.push_back(protozero::encode_zigzag32(int32_t(x - cx)));
        out.push_back(protozero::encode_zigzag32(int32_t(y - cy)));
        cx = x;
        cy = y;
    };
    for (const auto &part : f.parts) {
        if (part.empty())
            continue;
        out.push_back(command(1, 1));
        moveBy(part[0]);
        if (f.type == GeometryType::Point)
            continue;
        size_t n = part.size();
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
        protozero::pbf_writer lw(writer, 3);
        lw.add_uint32(15, 2);
        lw.add_string(1, layer.name);
        for (const TileFeature &f : layer.features) {
            protozero::pbf_writer fw(lw, 2);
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

void TileLayerBuilder::add(GeometryType type, std::vector<std::vector<QPointF>> parts,
                           const std::vector<std::pair<std::string, FeatureValue>> &properties)
{
    TileFeature f;
    f.type = type;
    f.parts = std::move(parts);
    const auto indexOf = [](auto &list, const auto &item) {
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == item)
                return uint32_t(i);
        }
        list.push_back(item);
        return uint32_t(list.size() - 1);
    };
    for (const auto &[k, v] : properties)
        f.tags.emplace_back(indexOf(m_layer.keys, k), indexOf(m_layer.values, v));
    m_layer.features.push_back(std::move(f));
}

} // namespace corvane::map
