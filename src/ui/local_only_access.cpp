#include "ui/local_only_access.h"

#include "core/json.h"
#include "ui/log.h"
#include "ui/tile_pictures.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace corvane::ui {

namespace {

bool isLocal(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"qrc" || scheme == u"file";
}

// A reply that fails at once, as refused, without having touched the network.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        setOpenMode(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("refused: the app loads nothing from the network"));
        setFinished(true);
        // Reported from the event loop, as a reply's outcome always is: whoever asked connects first.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

class LocalOnlyAccess : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override
    {
        if (isLocal(request.url()))
            return QNetworkAccessManager::createRequest(operation, request, outgoing);
        qCWarning(lcUi).noquote() << "QML fetch refused:" << json::quoted(request.url().toString());
        return new RefusedReply(operation, request, this);
    }
};

// Called on the engine's thread and on the threads that load pictures: it keeps no state.
class LocalOnlyAccessFactory : public QQmlNetworkAccessManagerFactory {
public:
    QNetworkAccessManager *create(QObject *parent) override { return new LocalOnlyAccess(parent); }
};

} // namespace

void keepLocal(QQmlEngine &engine)
{
    // The engine does not own its factory, and a factory must outlive every engine that uses it:
    // one for the whole process.
    static LocalOnlyAccessFactory factory;
    engine.setNetworkAccessManagerFactory(&factory);
    TilePictures::install(engine);
}

} // namespace corvane::ui
