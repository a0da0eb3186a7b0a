#include "api/single_use_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "core/completer.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>

#include <memory>

namespace corvane {

namespace {

[[noreturn]] void garbled(const char *what)
{
    throw ApiError(ApiFailure::NoConnection, QStringLiteral("the server's answer is not HTTP: %1").arg(what));
}

// The body of a chunked answer starting at `pos`; nullopt while incomplete.
std::optional<QByteArray> dechunked(const QByteArray &raw, qsizetype pos)
{
    QByteArray out;
    while (true) {
        const qsizetype lineEnd = raw.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        bool ok = false;
        const qint64 size = raw.mid(pos, lineEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0)
            garbled("bad chunk size");
        pos = lineEnd + 2;
        if (size == 0)
            return raw.indexOf("\r\n", pos) < 0 ? std::nullopt : std::optional(out);
        if (raw.size() < pos + size + 2)
            return std::nullopt;
        out.append(raw.mid(pos, size));
        pos += size + 2;
    }
}

// The socket, the bytes received and the outcome of one exchange.
class Exchange : public QObject {
public:
    Exchange(Clock &clock, bool tls) : m_timer(clock.createTimer(this))
    {
        m_socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &Timer::timeout, this,
                [this] { fail(ApiError(ApiFailure::TimedOut, QStringLiteral("no answer in time")), true); });
        connect(m_socket, &QTcpSocket::readyRead, this, [this] {
            m_received += m_socket->readAll();
            check(false);
        });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { check(true); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::RemoteHostClosedError) {
                m_received += m_socket->readAll();
                check(true);
            } else {
                fail(ApiError(ApiFailure::NoConnection, m_socket->errorString()), true);
            }
        });
    }

    void start(const QUrl &url, const QByteArray &request, Millis timeout)
    {
        m_timer->start(timeout);
        const bool tls = url.scheme() == u"https";
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
            ssl->connectToHostEncrypted(url.host(), port);
        else
            m_socket->connectToHost(url.host(), port);
        // Written once; the socket sends it when the connection (and its TLS) is up.
        m_socket->write(request);
    }

    Completer<HttpAnswer> outcome;

private:
    void check(bool closed)
    {
        if (!outcome.isPending())
            return;
        try {
            if (auto answer = readHttpAnswer(m_received, closed)) {
                finish();
                outcome.complete(std::move(*answer));
            } else if (closed) {
                fail(ApiError(ApiFailure::NoConnection, QStringLiteral("the connection was closed before an answer")),
                     false);
            }
        } catch (const ApiError &e) {
            fail(e, true);
        }
    }

    void fail(const ApiError &e, bool abort)
    {
        if (!outcome.isPending())
            return;
        finish(abort);
        outcome.fail(std::make_exception_ptr(e));
    }

    void finish(bool abort = false)
    {
        m_timer->stop();
        m_socket->disconnect(this);
        if (abort)
            m_socket->abort();
        else
            m_socket->close();
    }

    QTcpSocket *m_socket;
    Timer *m_timer;
    QByteArray m_received;
};

} // namespace

std::optional<HttpAnswer> readHttpAnswer(const QByteArray &received, bool closed)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype headEnd = received.indexOf("\r\n\r\n", start);
        if (headEnd < 0)
            return std::nullopt;
        const QList<QByteArray> lines = received.mid(start, headEnd - start).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        bool ok = false;
        const int status = statusLine.size() >= 2 ? statusLine[1].toInt(&ok) : 0;
        if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
            garbled("bad status line");
        const qsizetype bodyStart = headEnd + 4;
        if (status < 200) { // an interim answer: the final one follows
            start = bodyStart;
            continue;
        }
        std::optional<qint64> length;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                length = value.toLongLong(&ok);
                if (!ok || *length < 0)
                    garbled("bad length");
            } else if (name == "transfer-encoding") {
                chunked = value.toLower().contains("chunked");
            }
        }
        HttpAnswer answer;
        answer.status = status;
        if (status == 204 || status == 304)
            return answer;
        if (chunked) {
            auto body = dechunked(received, bodyStart);
            if (!body)
                return std::nullopt;
            answer.body = std::move(*body);
            return answer;
        }
        if (length) {
            if (received.size() - bodyStart < *length)
                return std::nullopt;
            answer.body = received.mid(bodyStart, *length);
            return answer;
        }
        if (!closed)
            return std::nullopt;
        answer.body = received.mid(bodyStart);
        return answer;
    }
}

QCoro::Task<HttpAnswer> exchangeOnce(Clock &clock, QByteArray method, QUrl url, RawHeaders headers, QByteArray body,
                                     Millis timeout, QString label)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &[name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    // Released with deleteLater: the outcome completes inside the socket's and the timer's signals.
    std::unique_ptr<Exchange, void (*)(Exchange *)> exchange(new Exchange(clock, url.scheme() == u"https"),
                                                            [](Exchange *e) { e->deleteLater(); });
    exchange->start(url, request, timeout);
    const Completer<HttpAnswer> outcome = exchange->outcome;
    try {
        HttpAnswer answer = co_await outcome;
        qCDebug(lcApi).noquote() << label << "->" << answer.status;
        co_return answer;
    } catch (const ApiError &e) {
        qCInfo(lcApi).noquote() << label << "failed:" << e.message();
        if (e.reason() == ApiFailure::TimedOut)
            throw ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
        throw;
    }
}

} // namespace corvane
