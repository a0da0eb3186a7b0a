/*
 * Mirrors the lines of a NavMapModel onto a pool of MapPolyline children, matched by index. A new
 * model or its linesChanged signal runs sync(), which grows the pool, updates what differs and
 * hides the rest.
 */
#include "ui/navscreen/nav_map_lines.h"

#include "map/map_layers.h"
#include "ui/navigation/nav_map_model.h"

namespace corvane::ui {

NavMapLines::NavMapLines(QQuickItem *parent) : QQuickItem(parent) {}

QObject *NavMapLines::model() const { return m_model.data(); }

void NavMapLines::setModel(QObject *model)
{
    auto *m = qobject_cast<NavMapModel *>(model);
    if (m == m_model)
        return;
    // Otherwise the former model would go on triggering sync() after being replaced.
    disconnect(m_link);
    m_model = m;
    if (m)
        m_link = connect(m, &NavMapModel::linesChanged, this, &NavMapLines::sync);
    sync();
    emit modelChanged();
}

void NavMapLines::sync()
{
    // Static, so the reference below has an empty list to bind to when there is no model.
    static const std::vector<NavLine> none;
    const std::vector<NavLine> &lines = m_model ? m_model->lines() : none;
    while (m_lines.size() < lines.size())
        m_lines.push_back(new map::MapPolyline(this));
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        map::MapPolyline *polyline = m_lines[i];
        // The pool never shrinks: with five polylines and three lines, the ones at 3 and 4 are
        // hidden and kept for reuse.
        if (i >= lines.size()) {
            polyline->setVisible(false);
            continue;
        }
        const NavLine &line = lines[i];
        // The white default is settled before the comparison, so the colour compared is the one
        // handed to setStyle().
        const QColor border = line.borderColor.isValid() ? line.borderColor : QColor(Qt::white);
        if (polyline->lineWidth() != line.width || polyline->color() != line.color
            || polyline->borderWidth() != line.borderWidth || polyline->borderColor() != border)
            polyline->setStyle(line.width, line.color, line.borderWidth, border);
        if (polyline->dotted() != line.dotted)
            polyline->setDotted(line.dotted);
        if (polyline->points() != line.path)
            polyline->setPoints(line.path);
        polyline->setVisible(true);
    }
}

} // namespace corvane::ui
