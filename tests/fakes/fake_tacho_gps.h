#pragma once

#include "tacho/tacho_gps_source.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

namespace corvane::fakes {

// A tachograph whose polls the test makes: each poll() announces the GNSS fix it read.
// Header-only; a test that includes it links corvane_tacho.
class FakeTachoGps final : public tacho::TachoGpsSource {
public:
    std::optional<tacho::GpsFix> gps() const override { return m_fix; }

    void poll(std::optional<tacho::GpsFix> fix)
    {
        m_fix = std::move(fix);
        notifyChanged();
    }

    // A valid fix with the usual members; `time` none means the record carried no time.
    static tacho::GpsFix fix(double lat, double lng, std::optional<QDateTime> time, std::optional<double> speedKmh = 0,
                             std::optional<double> hdop = 1.0, std::optional<double> courseDeg = 90)
    {
        tacho::GpsFix f;
        f.valid = true;
        f.lat = lat;
        f.lng = lng;
        f.time = std::move(time);
        f.speedKmh = speedKmh;
        f.hdop = hdop;
        f.courseDeg = courseDeg;
        return f;
    }

private:
    std::optional<tacho::GpsFix> m_fix;
};

} // namespace corvane::fakes
