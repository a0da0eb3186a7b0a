/*
 * Plays a geolocation source whose streams open and stop after a wait on the test's clock. open()
 * records the request, waits, then returns a Stream that enters itself in m_streams; send() and
 * sendError() go through that list and call the listeners. A Stream takes itself off the list when
 * closed, and the source's destructor clears the streams' back pointers, so either side may be
 * destroyed first.
 */
#include "fake_geo_source.h"

#include "core/pause.h"

namespace corvane::fakes {

class FakeGeoSource::Stream final : public GeoStream {
public:
    Stream(FakeGeoSource *owner, GeoListener listener) : m_owner(owner), listener(std::move(listener))
    {
        m_owner->m_streams.append(this);
    }
    ~Stream() override { close(); }

    QCoro::Task<void> cancel() override
    {
        QPointer<FakeGeoSource> owner = m_owner;
        if (!owner)
            co_return;
        owner->calls << QStringLiteral("cancel");
        ++owner->cancels;
        // Positions may still come until the platform has stopped.
        co_await owner->later(owner->cancelLatency);
        close();
    }

    // Runs from cancel() and again from the destructor; the second time removeAll() finds nothing
    // to remove.
    void close()
    {
        if (m_owner)
            m_owner->m_streams.removeAll(this);
    }

    QPointer<FakeGeoSource> m_owner;
    GeoListener listener;
};

FakeGeoSource::FakeGeoSource(Clock &clock, QObject *parent) : GeoSource(parent), m_clock(clock) {}

FakeGeoSource::~FakeGeoSource()
{
    // m_streams is gone before QObject's destructor clears the QPointers, so they are cleared
    // here, while the list still exists.
    for (Stream *s : std::as_const(m_streams))
        s->m_owner = nullptr;
}

QCoro::Task<void> FakeGeoSource::later(Millis delay)
{
    co_await pauseFor(m_clock, delay, this);
}

int FakeGeoSource::openStreams() const { return int(m_streams.size()); }

void FakeGeoSource::send(const GeoPosition &position)
{
    // Walks a copy, because a listener may close or destroy streams and so change m_streams.
    // contains() comes first so that a stream destroyed on the way is not dereferenced: if A's
    // listener destroys B, B is skipped.
    for (Stream *s : QList<Stream *>(m_streams)) {
        if (m_streams.contains(s) && s->listener.onPosition)
            s->listener.onPosition(position);
    }
}

void FakeGeoSource::sendError(const GeoError &error)
{
    for (Stream *s : QList<Stream *>(m_streams)) {
        if (m_streams.contains(s) && s->listener.onError)
            s->listener.onError(error);
    }
}

QCoro::Task<bool> FakeGeoSource::serviceEnabled()
{
    calls << QStringLiteral("serviceEnabled");
    co_return enabled;
}

QCoro::Task<GeoPermission> FakeGeoSource::checkPermission()
{
    calls << QStringLiteral("checkPermission");
    co_return permission;
}

QCoro::Task<GeoPermission> FakeGeoSource::requestPermission()
{
    calls << QStringLiteral("requestPermission");
    // The answer becomes the current permission, so a later checkPermission() gives it too.
    permission = permissionOnRequest;
    co_return permission;
}

QCoro::Task<std::unique_ptr<GeoStream>> FakeGeoSource::open(GeoAccuracy accuracy, double distanceFilterM,
                                                            GeoListener listener)
{
    // Recorded before the wait, so an open that fails is still listed in calls and opens.
    calls << QStringLiteral("open %1 %2").arg(toString(accuracy)).arg(distanceFilterM);
    opens.append(Opened{accuracy, distanceFilterM});
    QPointer<FakeGeoSource> self(this);
    co_await later(latency);
    if (!self)
        throw GeoError(GeoError::Reason::closed, QStringLiteral("source gone"));
    // Read after the wait, so an error set while the open is pending still makes it fail.
    if (openFails)
        throw *openFails;
    co_return std::make_unique<Stream>(this, std::move(listener));
}

QCoro::Task<std::optional<GeoPosition>> FakeGeoSource::lastKnown()
{
    calls << QStringLiteral("lastKnown");
    co_return lastKnownPosition;
}

} // namespace corvane::fakes
