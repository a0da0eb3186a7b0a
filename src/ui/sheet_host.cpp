/*
 * Creates a QML sheet in two stages, so that its parent and starting properties are in place
 * before it completes, then opens it and hands it back.
 */
#include "ui/sheet_host.h"

#include "ui/log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace corvane::ui {

QObject *openSheet(QQuickItem *context, const QUrl &file, const QVariantMap &properties)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCWarning(lcUi) << "no screen to open" << file << "over";
        return nullptr;
    }
    QQmlComponent component(engine, file);
    QQmlContext *qmlCtx = qmlContext(context) ? qmlContext(context) : engine->rootContext();
    QObject *sheet = component.beginCreate(qmlCtx);
    if (!sheet) {
        qCWarning(lcUi) << file << "did not load:" << component.errorString();
        return nullptr;
    }
    QQuickItem *host = context->window() ? context->window()->contentItem() : context;
    // Set before completeCreate() so that Component.onCompleted already finds the parent and the
    // properties; as QObject parent, the host also deletes the sheet with itself.
    sheet->setParent(host);
    component.setInitialProperties(sheet, properties);
    component.completeCreate();
    QMetaObject::invokeMethod(sheet, "open");
    return sheet;
}

} // namespace corvane::ui
