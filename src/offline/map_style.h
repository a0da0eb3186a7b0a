#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <memory>
#include <string>

namespace corvane::map {
struct Theme;
}

namespace corvane::offline {

// The colours of the built-in map look, "#RRGGBB" upper case.
struct _Palette {
    std::string background, green, urban, industrial, water, building, boundary, highway, highwayCase, primary,
        majorCase, road, roadCase, path, rail, label, halo, waterLabel;

    static _Palette day();
    static _Palette night();
    // Every colour passed through _mute.
    _Palette muted() const;
};

// A colour drained towards its grey: 0.35 of the colour plus 0.65 of its luma.
std::string _mute(const std::string &colour);

// Widths and text sizes over zoom: (zoom, value) pairs, interpolated exponentially with base 1.6.
nlohmann::ordered_json _w(std::initializer_list<double> stops);

nlohmann::ordered_json _layer(const std::string &id, const std::string &type, const std::string &sourceLayer,
                              nlohmann::ordered_json paint, nlohmann::ordered_json filter = nullptr,
                              nlohmann::ordered_json layout = nullptr, nlohmann::ordered_json minzoom = nullptr);

// The built-in map style document for a language ("bg" or "en"), day or night, muted or not.
nlohmann::ordered_json offlineStyleJson(const std::string &language, bool muted, bool night);

// That document read by the vector renderer's style reader.
std::shared_ptr<const map::Theme> offlineTheme(const std::string &language, bool muted, bool night);

} // namespace corvane::offline
