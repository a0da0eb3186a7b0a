#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>

namespace corvane::ui::parking {

// Makes the sheet `file` of this module over the window of `context` with `properties` and opens
// it; null (logged) when the context has no engine or the sheet does not load.
QObject *openSheet(QQuickItem *context, const QString &file, const QVariantMap &properties);

} // namespace corvane::ui::parking
