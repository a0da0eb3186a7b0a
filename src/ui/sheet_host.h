#pragma once

#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>

namespace corvane::ui {

// Makes the sheet at `file` over the window of `context` with `properties` and opens it; null
// (logged) when the context has no engine or the sheet does not load.
QObject *openSheet(QQuickItem *context, const QUrl &file, const QVariantMap &properties);

} // namespace corvane::ui
