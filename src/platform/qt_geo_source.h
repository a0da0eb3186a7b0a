#pragma once

#include "platform/geo_source.h"

#include <QPointer>
#include <QVariantMap>

#include <functional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace corvane {

// The geolocation port over Qt Positioning: the platform's default position source, or a named
// plugin with its parameters (Qt's "nmea" plugin with "nmea.source" set to a log file or to
// "socket://host:port", say). Event-loop thread only.
//
// Qt has no location permission: a source that reports an access error counts as denied from then
// on (until one of its streams delivers a position), any other source as permitted. The service
// counts as off when no source can be made or the source offers no positioning method.
class QtGeoSource final : public GeoSource {
    Q_OBJECT
public:
    // Makes a new Qt source owned by `parent`, or null when none can be made.
    using SourceMaker = std::function<QGeoPositionInfoSource *(QObject *parent)>;

    explicit QtGeoSource(QString plugin = {}, QVariantMap parameters = {}, QObject *parent = nullptr);
    explicit QtGeoSource(SourceMaker make, QObject *parent = nullptr);

    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<GeoPermission> checkPermission() override;
    QCoro::Task<GeoPermission> requestPermission() override;
    QCoro::Task<std::unique_ptr<GeoStream>> open(GeoAccuracy accuracy, double distanceFilterM,
                                                 GeoListener listener) override;
    QCoro::Task<std::optional<GeoPosition>> lastKnown() override;

    // A Qt position as the port gives it (absent or unknown attributes as "none").
    static GeoPosition toPosition(const QGeoPositionInfo &info);

private:
    friend class QtGeoStream;
    QGeoPositionInfoSource *makeSource(QObject *parent) const;
    QGeoPositionInfoSource *probe();

    SourceMaker m_make;
    QGeoPositionInfoSource *m_probe = nullptr; // answers the service and last-position questions
    bool m_denied = false;
};

} // namespace corvane
