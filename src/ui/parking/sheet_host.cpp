/*
 * Opens a parking sheet by turning its file name into a resource URL for ui::openSheet().
 */
#include "ui/parking/sheet_host.h"

#include "ui/sheet_host.h"

namespace corvane::ui::parking {

QObject *openSheet(QQuickItem *context, const QString &file, const QVariantMap &properties)
{
    return ui::openSheet(context, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Parking/") + file), properties);
}

} // namespace corvane::ui::parking
