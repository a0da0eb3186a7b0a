/*
 * Turns Qt position sources into the port's streams, positions and errors. Each open() makes a
 * source of its own and gives it to a QtGeoStream, which filters the updates by distance and gets
 * rid of the source at the end; the service and last-position questions share one probe source
 * that is never started here. The streams and open() write m_denied, and the permission answers
 * only read it.
 */
#include "platform/qt_geo_source.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include <cmath>

namespace corvane {

namespace {

// NMEA sources estimate the accuracy as 2 × HDOP × this; 2.5 m makes it 5 m per unit of HDOP,
// the same estimate as for the tachograph's GNSS.
constexpr double kNmeaRangeErrorM = 2.5;

// A NaN or infinite value counts as absent, so callers choose one fallback for both cases.
std::optional<double> attribute(const QGeoPositionInfo &info, QGeoPositionInfo::Attribute which)
{
    if (!info.hasAttribute(which))
        return std::nullopt;
    const double v = info.attribute(which);
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

GeoError errorOf(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::AccessError:
        return GeoError(GeoError::Reason::accessDenied, QStringLiteral("position access denied"));
    case QGeoPositionInfoSource::ClosedError:
        return GeoError(GeoError::Reason::closed, QStringLiteral("position source closed"));
    case QGeoPositionInfoSource::UnknownSourceError:
        return GeoError(GeoError::Reason::failed, QStringLiteral("position source failed"));
    case QGeoPositionInfoSource::UpdateTimeoutError:
        return GeoError(GeoError::Reason::failed, QStringLiteral("no position in time"));
    // Both callers screen out NoError, so the text below the switch serves error values that have
    // no case here and gives their number.
    case QGeoPositionInfoSource::NoError:
        break;
    }
    return GeoError(GeoError::Reason::failed, QStringLiteral("position source error %1").arg(int(error)));
}

} // namespace

// One started Qt source with the distance filter that Qt does not offer.
class QtGeoStream final : public GeoStream {
public:
    QtGeoStream(QtGeoSource *owner, QGeoPositionInfoSource *source, double distanceFilterM, GeoListener listener)
        : m_owner(owner), m_source(source), m_filterM(distanceFilterM), m_listener(std::move(listener))
    {
        // Connected before open() starts the source, so a position emitted from within
        // startUpdates() is not lost.
        QObject::connect(source, &QGeoPositionInfoSource::positionUpdated, source,
                         [this](const QGeoPositionInfo &info) { deliver(info); });
    }

    // Errors reach the listener only once the stream is open; before that open() throws them.
    void reportErrors()
    {
        QObject::connect(m_source, &QGeoPositionInfoSource::errorOccurred, m_source,
                         [this](QGeoPositionInfoSource::Error e) { fail(e); });
    }

    ~QtGeoStream() override { stop(); }

    QCoro::Task<void> cancel() override
    {
        stop();
        co_return;
    }

private:
    void stop()
    {
        // Null after the first stop, which lets the destructor run after cancel() without effect.
        if (!m_source)
            return;
        // The lambdas hold `this`, and the source lives on until its deferred deletion, so the
        // connections must go first; stopUpdates() then cannot call back either.
        m_source->disconnect();
        m_source->stopUpdates();
        // Possibly inside one of the source's own signals.
        m_source->deleteLater();
        m_source = nullptr;
    }

    void deliver(const QGeoPositionInfo &info)
    {
        const QGeoCoordinate at = info.coordinate();
        if (!info.isValid() || !at.isValid())
            return;
        // Measured from the last delivered position, not the last received, so slow movement adds
        // up. With a 10 m filter and fixes at 0, 6 and 12 m, the first passes because m_last is
        // still invalid, 6 is dropped and 12 is delivered. A filter of 0 or less passes
        // everything.
        if (m_filterM > 0 && m_last.isValid() && m_last.distanceTo(at) < m_filterM)
            return;
        m_last = at;
        if (m_owner)
            m_owner->m_denied = false;
        // Called after the state is updated, so a listener that asks for the permission here
        // already gets the new answer.
        if (m_listener.onPosition)
            m_listener.onPosition(QtGeoSource::toPosition(info));
    }

    // An error does not end the stream: the source stays connected, and later positions still
    // reach the listener.
    void fail(QGeoPositionInfoSource::Error e)
    {
        if (e == QGeoPositionInfoSource::NoError)
            return;
        if (e == QGeoPositionInfoSource::AccessError && m_owner)
            m_owner->m_denied = true;
        if (m_listener.onError)
            m_listener.onError(errorOf(e));
    }

    // A stream belongs to its caller and may outlive the QtGeoSource; the denied flag is then left
    // alone.
    QPointer<QtGeoSource> m_owner;
    QPointer<QGeoPositionInfoSource> m_source;
    double m_filterM;
    GeoListener m_listener;
    QGeoCoordinate m_last;
};

QtGeoSource::QtGeoSource(QString plugin, QVariantMap parameters, QObject *parent)
    : QtGeoSource(
          [plugin = std::move(plugin), parameters = std::move(parameters)](QObject *owner) {
              return plugin.isEmpty() ? QGeoPositionInfoSource::createDefaultSource(parameters, owner)
                                      : QGeoPositionInfoSource::createSource(plugin, parameters, owner);
          },
          parent)
{
}

QtGeoSource::QtGeoSource(SourceMaker make, QObject *parent) : GeoSource(parent), m_make(std::move(make)) {}

QGeoPositionInfoSource *QtGeoSource::makeSource(QObject *parent) const
{
    QGeoPositionInfoSource *source = m_make(parent);
    // The cast gives null for other sources and for null itself, which pass through unchanged.
    // With an HDOP of 1.2 the estimate becomes 2 × 1.2 × 2.5 = 6 m.
    if (auto *nmea = qobject_cast<QNmeaPositionInfoSource *>(source))
        nmea->setUserEquivalentRangeError(kNmeaRangeErrorM);
    return source;
}

QGeoPositionInfoSource *QtGeoSource::probe()
{
    // A failed attempt leaves null, so the next question tries again.
    if (!m_probe)
        m_probe = makeSource(this);
    return m_probe;
}

QCoro::Task<bool> QtGeoSource::serviceEnabled()
{
    auto *source = probe();
    co_return source && source->supportedPositioningMethods() != QGeoPositionInfoSource::NoPositioningMethods;
}

QCoro::Task<GeoPermission> QtGeoSource::checkPermission()
{
    co_return m_denied ? GeoPermission::denied : GeoPermission::granted;
}

// Qt asks the user nothing; the answer is what the sources have shown so far.
QCoro::Task<GeoPermission> QtGeoSource::requestPermission()
{
    co_return m_denied ? GeoPermission::denied : GeoPermission::granted;
}

QCoro::Task<std::unique_ptr<GeoStream>> QtGeoSource::open(GeoAccuracy accuracy, double distanceFilterM,
                                                          GeoListener listener)
{
    // No parent: the stream alone owns this source.
    QGeoPositionInfoSource *source = makeSource(nullptr);
    if (!source)
        throw GeoError(GeoError::Reason::unavailable, QStringLiteral("no position source"));
    switch (accuracy) {
    case GeoAccuracy::high:
    case GeoAccuracy::navigation:
        source->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
        break;
    }
    // Takes the source over before it starts, so the throw below destroys the stream and, through
    // stop(), the source too.
    auto stream = std::make_unique<QtGeoStream>(this, source, distanceFilterM, std::move(listener));
    source->startUpdates();
    // A failure to start is read here and thrown. The errors are connected only afterwards, so the
    // listener does not hear of the same one; nothing suspends in between.
    if (const auto error = source->error(); error != QGeoPositionInfoSource::NoError) {
        if (error == QGeoPositionInfoSource::AccessError)
            m_denied = true;
        throw errorOf(error);
    }
    stream->reportErrors();
    co_return stream;
}

QCoro::Task<std::optional<GeoPosition>> QtGeoSource::lastKnown()
{
    auto *source = probe();
    if (!source)
        co_return std::nullopt;
    const QGeoPositionInfo info = source->lastKnownPosition();
    if (!info.isValid() || !info.coordinate().isValid())
        co_return std::nullopt;
    co_return toPosition(info);
}

GeoPosition QtGeoSource::toPosition(const QGeoPositionInfo &info)
{
    GeoPosition p;
    p.lat = info.coordinate().latitude();
    p.lng = info.coordinate().longitude();
    // Minus one stands for "none", since 0 is a real speed (standing) and a real heading (north).
    p.speedMps = attribute(info, QGeoPositionInfo::GroundSpeed).value_or(-1.0);
    p.headingDeg = attribute(info, QGeoPositionInfo::Direction).value_or(-1.0);
    p.accuracyM = attribute(info, QGeoPositionInfo::HorizontalAccuracy);
    if (info.timestamp().isValid())
        p.timestamp = fromDateTime(info.timestamp());
    return p;
}

} // namespace corvane
