#pragma once

#include "core/json.h"
#include "location/fix.h"
#include "map/tile_math.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

namespace corvane {
class PositionService;
class Session;
} // namespace corvane

namespace corvane::ui::offline {

// One map style: the system's own vector style (no URLs) or a raster style of the server.
struct MapStyleEntry {
    QString key;
    QString name;
    std::optional<QString> dayUrl;
    std::optional<QString> nightUrl;
};

// The map style page: a card for the own style and one for each style of the server's map
// configuration; a tap makes the card's style the session's map style.
//
// Cards are maps {key, name, subtitle, preview (the tile's web address or ""), picture (the address
// the page loads that tile from, through the app's tile client, or ""), broken (a URL that is not
// fetched), own, selected}.
class MapStyleModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY updated)
public:
    static inline const QString kOwnKey = QStringLiteral("corvane");

    // Reloads the session's map configuration. `position` null: previews use the default place.
    MapStyleModel(Session &session, PositionService *position, QObject *parent = nullptr);
    // Over the session set with `useSession`, else the app's session and position service (the
    // page made from QML).
    explicit MapStyleModel(QObject *parent = nullptr);
    static void useSession(Session *session, PositionService *position = nullptr);

    static MapStyleEntry own();
    // The own style followed by the server's; never empty.
    static std::vector<MapStyleEntry> styles(const Session &session);
    // The entries under "styles" of the map configuration, in the server's order.
    static std::vector<MapStyleEntry> providerStyles(const Session &session);
    static std::vector<MapStyleEntry> providerStyles(const std::optional<Json> &config);
    // The name of the current style; the own style's when the stored key is not offered.
    static QString currentName(const Session &session);
    // Why no other style is offered.
    static QString whyNone(const Session &session);
    // The zoom-15 tile of `tmpl` under `fix`, or under the default place without one.
    static QString preview(const QString &tmpl, const std::optional<Fix> &fix);
    static map::TileId previewTile(const std::optional<Fix> &fix);

    QString title() const;
    QVariantList cards() const;
    // The session's map style key, "corvane" when none is stored.
    QString currentKey() const;

    Q_INVOKABLE void choose(const QString &key);

signals:
    void updated();

private:
    Session &m_session;
    QPointer<PositionService> m_position;
};

} // namespace corvane::ui::offline
