#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane {

// How precise the positions of a stream should be.
enum class GeoAccuracy {
    high,       // satellite positioning
    navigation, // the best the platform has, for turn-by-turn use
};

enum class GeoPermission { denied, deniedForever, granted };

QString toString(GeoAccuracy accuracy);
QString toString(GeoPermission permission);

// One position from the computer's own geolocation.
struct GeoPosition {
    double lat = 0; // degrees
    double lng = 0; // degrees
    double speedMps = -1;   // negative when the platform gives none
    double headingDeg = -1; // negative when the platform gives none
    std::optional<double> accuracyM; // horizontal, metres
    TimePoint timestamp;             // the platform's time of the position; the epoch when unknown
};

// A failure of the geolocation port.
class GeoError : public std::runtime_error {
public:
    enum class Reason {
        unavailable,  // no position source can be made, or it cannot be opened
        accessDenied, // the platform refuses this app its position
        closed,       // the source went away
        failed,       // any other failure of the source
    };

    GeoError(Reason reason, const QString &message);
    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Reason m_reason;
};

QString toString(GeoError::Reason reason);

// An open position stream. Dropping it stops the positions too; cancel() stops them and waits
// until the platform has let go.
class GeoStream {
public:
    virtual ~GeoStream() = default;
    virtual QCoro::Task<void> cancel() = 0;
};

// What a stream calls: every position that passes its distance filter, and every error.
struct GeoListener {
    std::function<void(const GeoPosition &)> onPosition;
    std::function<void(const GeoError &)> onError;
};

// The computer's geolocation: whether it is on, whether this app may use it, position streams and
// the last known position. Event-loop thread only.
class GeoSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~GeoSource() override = default;

    // False when the location service is switched off or no position source exists.
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<GeoPermission> checkPermission() = 0;
    virtual QCoro::Task<GeoPermission> requestPermission() = 0;

    // Opens a stream of positions; a position closer than `distanceFilterM` to the last one the
    // stream delivered is dropped (0 lets every position through). The listener may be called
    // before this returns. Throws GeoError when the stream cannot be opened.
    virtual QCoro::Task<std::unique_ptr<GeoStream>> open(GeoAccuracy accuracy, double distanceFilterM,
                                                         GeoListener listener) = 0;
    virtual QCoro::Task<std::optional<GeoPosition>> lastKnown() = 0;
};

} // namespace corvane
