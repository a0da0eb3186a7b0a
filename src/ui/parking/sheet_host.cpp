#include "ui/parking/sheet_host.h"

#include "ui/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace corvane::ui::parking {

QObject *openSheet(QQuickItem *context, const QString &file, const QVariantMap &properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCWarning(lcUi) << "no screen to open" << file << "over";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Parking/") + file));
    QQmlContext *qmlCtx = qmlContext(context) ? qmlContext(context) : engine->rootContext();
    QObject *sheet = component.beginCreate(qmlCtx);
    if (!sheet) {
        qCWarning(lcUi) << file << "did not load:" << component.errorString();
        return nullptr;
    }
    QQuickItem *host = context->window() ? context->window()->contentItem() : context;
    sheet->setParent(host);
    component.setInitialProperties(sheet, properties);
    component.completeCreate();
    QMetaObject::invokeMethod(sheet, "open");
    return sheet;
}

} // namespace corvane::ui::parking
