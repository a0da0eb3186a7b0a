#pragma once

#include "core/completer.h"
#include "fake_app_lifecycle.h"
#include "fake_geo_source.h"
#include "fake_tacho_gps.h"
#include "location/position_service.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>

namespace corvane::test {

using namespace std::chrono_literals;

// 2026-03-01T08:15:30.250Z
inline TimePoint morning()
{
    return TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1).time_since_epoch() + 8h + 15min + 30s
                     + 250ms);
}

// Metres north of and east of a point near Sofia, in degrees.
constexpr double kLat = 42.6977;
constexpr double kLng = 23.3219;
constexpr double kDegreeM = 111'195.0;
inline double northM(double m) { return kLat + m / kDegreeM; }

// Collects what the app logs while it lives; lines logged by other threads (the speech thread)
// are taken in turn.
class LogCapture {
public:
    LogCapture()
    {
        s_lines = &lines;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
            const std::lock_guard lock(s_mutex);
            s_lines->append(m);
        });
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    int starting(const QString &prefix) const
    {
        int n = 0;
        for (const auto &l : lines)
            n += l.startsWith(prefix) ? 1 : 0;
        return n;
    }
    QStringList lines;
    std::string text() const { return lines.join(QLatin1Char('\n')).toStdString(); }

private:
    static inline std::mutex s_mutex;
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous;
};

// A position service on fake geolocation, a fake tachograph and a fake lifecycle, on fake time that
// starts at morning().
class PositionFixture : public ::testing::Test {
public:
    PositionFixture()
    {
        sandbox.clock.setNow(morning());
        service = std::make_unique<PositionService>(&geo, &tacho, &lifecycle, &sandbox.clock);
    }

    void start()
    {
        test::run(service->start());
        settle();
    }

    // Lets the fakes answer (they answer after a millisecond).
    void settle() { sandbox.clock.advance(10ms); }
    void advance(Micros d) { sandbox.clock.advance(d); }
    TimePoint now() const { return sandbox.clock.now(); }

    static GeoPosition phone(double metresNorth, std::optional<double> accuracyM = 10, double speedMps = 0)
    {
        GeoPosition p;
        p.lat = northM(metresNorth);
        p.lng = kLng;
        p.speedMps = speedMps;
        p.headingDeg = 45;
        p.accuracyM = accuracyM;
        return p;
    }

    // A tachograph poll that reads a fix with the GNSS time of now plus `ahead`.
    void tachoFix(double metresNorth, std::chrono::seconds ahead = 0s, std::optional<double> hdop = 1.0,
                  std::optional<double> speedKmh = 0)
    {
        tacho.poll(fakes::FakeTachoGps::fix(northM(metresNorth), kLng, toDateTime(now() + ahead), speedKmh, hdop));
    }

    Sandbox sandbox;
    fakes::FakeGeoSource geo{sandbox.clock};
    fakes::FakeTachoGps tacho;
    fakes::FakeAppLifecycle lifecycle;
    std::unique_ptr<PositionService> service;
};

} // namespace corvane::test
