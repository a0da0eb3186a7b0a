#pragma once

#include "map/map_layers.h"

#include <QColor>

#include <vector>

namespace corvane::map {

// Many round dots of a fixed size on the screen (the recorded points of the travel map), handed
// over in one list and drawn by the map view in one pass; a hit test finds the dot under a point
// of the view. Dots later in the list draw on top. Event-loop thread only.
class MapDots : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapDots)
    Q_PROPERTY(int count READ count NOTIFY dotsChanged)
    // The side of the square around each dot that a tap hits, in pixels.
    Q_PROPERTY(double hitSize MEMBER m_hitSize NOTIFY dotsChanged)
public:
    struct Dot {
        LatLng at;
        double diameter = 10; // pixels
        QColor fill;
        double borderWidth = 0;
        QColor borderColor;
    };

    explicit MapDots(QQuickItem *parent = nullptr);

    void setDots(std::vector<Dot> dots);
    const std::vector<Dot> &dots() const { return m_dots; }
    int count() const { return int(m_dots.size()); }
    double hitSize() const { return m_hitSize; }

    // The index of the topmost dot whose hit square holds the point (x, y) of the map view the
    // layer lies in; -1 for none or without a view.
    Q_INVOKABLE int dotAt(double x, double y) const;

signals:
    void dotsChanged();

private:
    std::vector<Dot> m_dots;
    double m_hitSize = 18;
};

} // namespace corvane::map
