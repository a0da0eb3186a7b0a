/*
 * Runs HTTP exchanges for coroutines on the caller's thread while a CurlLoop on a thread of its
 * own does the transfers. fetch() checks the request, builds a Call that both sides share, posts
 * it to the loop and suspends. Whatever comes first, such as a time-out or the owner's
 * destruction, finishes the Call through end(), which resumes the coroutine. Its guards then ask
 * the loop to stop the transfer if it still runs and record when the origin fell quiet.
 */
#include "net/transport.h"

#include "core/json.h"
#include "net/curl_loop.h"
#include "net/net_log.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <mutex>

namespace corvane::net {

namespace {

HttpTransport *g_transport = nullptr;

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

// Suspends fetch() until end() runs; a Call already ended is not waited on, as nothing would
// resume it.
struct UntilEnded {
    Call *call;
    bool await_ready() const { return call->caller.ended; }
    void await_suspend(std::coroutine_handle<> h) { call->caller.waiting = h; }
    void await_resume() const noexcept {}
};

// A header that would end its line early would let its value write headers of its own.
bool breaksItsLine(const QByteArray &bytes) { return bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0'); }

} // namespace

// A late or repeated report changes nothing. Otherwise `afterSent` replaces the time left: with a
// timeout of 30 s, a body out at 5 s and `afterSent` of 60 s, the limit falls at 65 s.
void Call::gone()
{
    if (caller.ended || caller.sent)
        return;
    caller.sent = true;
    if (limits.afterSent && caller.timer)
        caller.timer->start(*limits.afterSent);
    if (caller.watch.sent)
        caller.watch.sent();
}

void Call::end(std::optional<HttpAnswer> answer, std::exception_ptr error)
{
    if (caller.ended)
        return;
    caller.ended = true;
    caller.answer = std::move(answer);
    caller.error = std::move(error);
    // The outcome is stored before this, because resume() runs fetch() on to its result right
    // here; the handle is cleared first so that it cannot be resumed twice.
    if (auto h = std::exchange(caller.waiting, {}))
        h.resume();
}

HttpTransport::HttpTransport(QObject *parent) : QObject(parent)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_thread.setObjectName(QStringLiteral("corvane-http"));
    m_loop = new CurlLoop(*this);
    m_loop->moveToThread(&m_thread);
    m_thread.start();
}

HttpTransport::~HttpTransport()
{
    if (g_transport == this)
        g_transport = nullptr;
    // The loop is deleted on its own thread, and before quit(), as the posted deletion needs that
    // thread's event loop. Run on that same thread, this blocking call would deadlock.
    QMetaObject::invokeMethod(m_loop, [loop = m_loop] { delete loop; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Their callers end as dropped, on the next turn of the loop rather than inside this destructor.
    for (auto &call : std::exchange(m_running, {})) {
        if (call->caller.ended || !call->caller.timer)
            continue;
        // With the timer as context, this is cancelled if fetch() has gone and its timer is
        // deleted by then.
        QMetaObject::invokeMethod(call->caller.timer, [call] {
            call->end(std::nullopt, std::make_exception_ptr(HttpError(
                HttpError::Reason::Dropped, QStringLiteral("%1: the HTTP client was closed").arg(call->label))));
        }, Qt::QueuedConnection);
    }
}

HttpTransport &HttpTransport::instance()
{
    if (!g_transport) {
        g_transport = new HttpTransport;
        // Its thread ends with the application, before the statics go.
        qAddPostRoutine([] { delete g_transport; });
    }
    return *g_transport;
}

void HttpTransport::setInstance(HttpTransport *transport) { g_transport = transport; }

void HttpTransport::dropConnections()
{
    qCInfo(lcNet) << "kept connections dropped";
    m_lastUsed.clear();
    QMetaObject::invokeMethod(m_loop, [loop = m_loop] { loop->dropConnections(); }, Qt::QueuedConnection);
}

void HttpTransport::trustAlso(const QString &caFile)
{
    // Blocks until the loop has the file, so a fetch() made afterwards starts with it; must not be
    // called from the loop's thread.
    QMetaObject::invokeMethod(m_loop, [loop = m_loop, file = QFile::encodeName(caFile)] { loop->trustAlso(file); },
                              Qt::BlockingQueuedConnection);
}

void HttpTransport::setRequestSentHook(std::function<void()> hook)
{
    QMetaObject::invokeMethod(m_loop, [loop = m_loop, hook = std::move(hook)] { loop->setSentHook(hook); },
                              Qt::BlockingQueuedConnection);
}

QString HttpTransport::originOf(const QUrl &url)
{
    // An https address without a port and one with port 443 give the same key.
    const bool tls = url.scheme() == u"https";
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
}

QCoro::Task<HttpAnswer> HttpTransport::fetch(Clock &clock, HttpRequest request, Limits limits, Watch watch, QString label)
{
    if (label.isEmpty())
        label = QString::fromLatin1(request.method) + u' ' + request.url.path();
    // A path from outside (a tile template, a link of the server) decodes to any character: the label
    // goes into logs and errors on one line, its control characters escaped.
    if (std::any_of(label.cbegin(), label.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        label = json::quoted(label);
    // Thrown inside a coroutine, so the caller meets the error at its co_await.
    auto refuse = [&label](const QString &why) {
        qCWarning(lcNet).noquote() << label << "not sent:" << why;
        return HttpError(HttpError::Reason::Refused, QStringLiteral("%1: %2").arg(label, why));
    };
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || (scheme != u"https" && scheme != u"http") || request.url.host().isEmpty())
        throw refuse(QStringLiteral("not an http or https address"));
    for (const auto &[name, value] : request.headers) {
        if (name.isEmpty() || name.contains(':') || breaksItsLine(name) || breaksItsLine(value))
            throw refuse(QStringLiteral("a header breaks its line"));
    }
    // A part with a file path counts by the file's size, its `bytes` ignored: a body of 10, a part
    // of 20 bytes and a file of 1000 make 1030.
    qint64 bodySize = request.body.size();
    for (const BodyPart &part : request.parts) {
        if (part.filePath.isEmpty()) {
            bodySize += part.bytes.size();
            continue;
        }
        const QFileInfo file(part.filePath);
        if (!file.isFile() || !file.isReadable())
            throw refuse(QStringLiteral("the file to send cannot be read"));
        bodySize += file.size();
    }

    auto call = std::make_shared<Call>();
    call->request = std::move(request);
    call->limits = limits;
    call->label = label;
    call->bodySize = bodySize;
    call->origin = originOf(call->request.url);
    call->queue = watch.body;
    call->wantsProgress = bool(watch.progress);
    call->caller.watch = std::move(watch);
    // Connections to an origin that has been quiet for too long are likely forgotten by the network
    // on the way: close them all, so that this request does not wait on one of them.
    const QString &origin = call->origin;
    const auto used = m_lastUsed.constFind(origin);
    // Times of two different clocks cannot be compared, hence the clock check. The drop clears
    // m_lastUsed, so `used` is invalid after it, and it is queued ahead of this call's start.
    if (used != m_lastUsed.cend() && used->first == &clock && clock.monotonic() - used->second > kIdleLimit
        && m_active.value(origin) == 0) {
        qCDebug(lcNet).noquote() << origin << "was idle too long: its connections are dropped";
        dropConnections();
    }
    // The origin is in use from now until the answer is in.
    m_active[origin] += 1;
    // Runs however fetch() ends, so the count cannot stay raised, and idle time is measured from
    // the end of an exchange. `clock` must outlive the coroutine.
    struct Quiet {
        QPointer<HttpTransport> transport;
        QString origin;
        Clock *clock;
        ~Quiet()
        {
            if (!transport)
                return;
            if (--transport->m_active[origin] == 0)
                transport->m_active.remove(origin);
            transport->m_lastUsed.insert(origin, {clock, clock->monotonic()});
        }
    } quiet{this, origin, &clock};
    m_running.push_back(call);

    // Released with deleteLater: the coroutine may resume inside the timer's own signal.
    std::unique_ptr<Timer, DeleteLater> timer(clock.createTimer(nullptr));
    timer->setSingleShot(true);
    // The Call may outlive this timer: the abort guard below, destroyed first, marks it ended,
    // after which gone() no longer touches the pointer.
    call->caller.timer = timer.get();
    QObject::connect(timer.get(), &Timer::timeout, timer.get(), [c = call.get()] {
        qCInfo(lcNet).noquote() << c->label << "timed out";
        c->end(std::nullopt, std::make_exception_ptr(
                                 HttpError(HttpError::Reason::TimedOut, QStringLiteral("%1: no answer in time").arg(c->label))));
    });
    QMetaObject::Connection contextGone;
    if (QObject *context = call->caller.watch.context) {
        contextGone = QObject::connect(context, &QObject::destroyed, timer.get(), [c = call.get()] {
            c->end(std::nullopt, std::make_exception_ptr(
                                     HttpError(HttpError::Reason::Dropped, QStringLiteral("%1: the request was dropped").arg(c->label))));
        });
    }

    // Whatever ends the wait first (a time-out, the owner going, this coroutine destroyed), the
    // transfer stops too.
    struct AbortUnlessDone {
        std::shared_ptr<Call> call;
        QPointer<HttpTransport> transport;
        ~AbortUnlessDone()
        {
            // Without this, a later end() would resume a coroutine frame that no longer exists.
            call->caller.waiting = {};
            call->caller.ended = true;
            if (transport)
                transport->abort(call);
        }
    } abortUnlessDone{call, this};

    QMetaObject::invokeMethod(m_loop, [loop = m_loop, call] { loop->start(call); }, Qt::QueuedConnection);
    timer->start(limits.timeout);
    co_await UntilEnded{call.get()};
    timer->stop();
    // The timer lives on until its deferred deletion and would still receive this signal, with a
    // bare pointer to the Call.
    QObject::disconnect(contextGone);
    // end() must have been given an error or an answer: without an error, the answer is
    // dereferenced unchecked.
    if (call->caller.error)
        std::rethrow_exception(call->caller.error);
    co_return std::move(*call->caller.answer);
}

void HttpTransport::abort(const std::shared_ptr<Call> &call)
{
    // Reached after a normal end too; a Call that released() has taken out has nothing left to
    // stop.
    if (std::find(m_running.cbegin(), m_running.cend(), call) == m_running.cend())
        return;
    QMetaObject::invokeMethod(m_loop, [loop = m_loop, call] { loop->abort(call); }, Qt::QueuedConnection);
}

// Gives up the transport's hold alone; fetch() keeps its own reference until it finishes.
void HttpTransport::released(const std::shared_ptr<Call> &call) { std::erase(m_running, call); }

} // namespace corvane::net
