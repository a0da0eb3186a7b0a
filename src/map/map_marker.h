#pragma once

#include <QQuickItem>

namespace corvane::map {

// A QML item placed on the map at a position: its point (anchorX, anchorY as fractions of its
// size) lies on the position. It stays upright unless it turns with the map; `heading` turns it
// further (degrees clockwise). Declared as a child of a MapView, which positions it.
class MapMarker : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapMarker)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY positionChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY positionChanged)
    Q_PROPERTY(double anchorX MEMBER m_anchorX NOTIFY positionChanged)
    Q_PROPERTY(double anchorY MEMBER m_anchorY NOTIFY positionChanged)
    Q_PROPERTY(bool rotatesWithMap MEMBER m_rotatesWithMap NOTIFY positionChanged)
    Q_PROPERTY(double heading MEMBER m_heading NOTIFY positionChanged)
public:
    explicit MapMarker(QQuickItem *parent = nullptr);

    double latitude() const { return m_lat; }
    double longitude() const { return m_lng; }
    void setLatitude(double v);
    void setLongitude(double v);
    double anchorX() const { return m_anchorX; }
    double anchorY() const { return m_anchorY; }
    bool rotatesWithMap() const { return m_rotatesWithMap; }
    double heading() const { return m_heading; }

signals:
    void positionChanged();

private:
    double m_lat = 0;
    double m_lng = 0;
    double m_anchorX = 0.5;
    double m_anchorY = 0.5;
    bool m_rotatesWithMap = false;
    double m_heading = 0;
};

} // namespace corvane::map
