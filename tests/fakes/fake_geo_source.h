#pragma once

#include "core/clock.h"
#include "platform/geo_source.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane::fakes {

// The computer's geolocation in tests. Opening and cancelling a stream finish later on the clock
// (after `latency` and `cancelLatency`), as on a real platform; positions and errors go out when the test sends them.
// It applies no distance filter: it records the one asked for.
class FakeGeoSource final : public GeoSource {
    Q_OBJECT
public:
    struct Opened {
        GeoAccuracy accuracy;
        double distanceFilterM;
    };

    explicit FakeGeoSource(Clock &clock, QObject *parent = nullptr);
    ~FakeGeoSource() override;

    bool enabled = true;
    GeoPermission permission = GeoPermission::granted;
    GeoPermission permissionOnRequest = GeoPermission::granted;
    // Every open fails with this while it is set.
    std::optional<GeoError> openFails;
    std::optional<GeoPosition> lastKnownPosition;
    Millis latency{1};       // until an open stream is there
    Millis cancelLatency{1}; // until a cancelled stream has stopped

    // What the app did.
    QList<Opened> opens;
    int cancels = 0;
    QStringList calls;
    int openStreams() const;

    // Sends to every open stream.
    void send(const GeoPosition &position);
    void sendError(const GeoError &error);

    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<GeoPermission> checkPermission() override;
    QCoro::Task<GeoPermission> requestPermission() override;
    QCoro::Task<std::unique_ptr<GeoStream>> open(GeoAccuracy accuracy, double distanceFilterM,
                                                 GeoListener listener) override;
    QCoro::Task<std::optional<GeoPosition>> lastKnown() override;

private:
    class Stream;
    QCoro::Task<void> later(Millis delay);

    Clock &m_clock;
    QList<Stream *> m_streams;
};

} // namespace corvane::fakes
