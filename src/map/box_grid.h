#pragma once

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace corvane::map {

// Boxes on the screen, kept by the cells of a coarse grid over an area that they cover, so that a
// box is tested only against the boxes near it. Two boxes that overlap share a point, and so the
// cell of that point: a box shares no cell only with boxes it cannot overlap, and `overlaps`
// answers as testing every box with QRectF::intersects would. Boxes beyond the area are kept in
// its edge cells, and boxes with an edge that is no finite number are tested against every box:
// right, only slower.
class BoxGrid {
public:
    // Empties the grid, keeping its room, for boxes over `area`.
    void reset(const QRectF &area)
    {
        m_left = area.left();
        m_top = area.top();
        m_cols = sideOf(area.width());
        m_rows = sideOf(area.height());
        if (m_cells.size() < size_t(m_cols * m_rows))
            m_cells.resize(size_t(m_cols * m_rows));
        for (std::vector<unsigned> &cell : m_cells)
            cell.clear();
        m_boxes.clear();
        m_wild.clear();
    }

    bool overlaps(const QRectF &box) const
    {
        const auto hit = [&box](const QRectF &b) { return b.intersects(box); };
        const Span s = span(box);
        if (!s.finite)
            return std::any_of(m_boxes.begin(), m_boxes.end(), hit);
        if (std::any_of(m_wild.begin(), m_wild.end(), [&](unsigned i) { return hit(m_boxes[i]); }))
            return true;
        for (int r = s.top; r <= s.bottom; ++r) {
            for (int c = s.left; c <= s.right; ++c) {
                for (const unsigned i : m_cells[size_t(r * m_cols + c)]) {
                    if (hit(m_boxes[i]))
                        return true;
                }
            }
        }
        return false;
    }

    void add(const QRectF &box)
    {
        const Span s = span(box);
        if (!s.finite)
            m_wild.push_back(unsigned(m_boxes.size()));
        for (int r = s.top; r <= s.bottom; ++r) {
            for (int c = s.left; c <= s.right; ++c)
                m_cells[size_t(r * m_cols + c)].push_back(unsigned(m_boxes.size()));
        }
        m_boxes.push_back(box);
    }

private:
    static constexpr double kCell = 64;
    static constexpr int kMaxSide = 256;
    struct Span {
        int left, top, right, bottom;
        bool finite;
    };

    static int sideOf(double length)
    {
        const double cells = std::ceil(length / kCell);
        return cells >= 1 && cells <= kMaxSide ? int(cells) : cells > kMaxSide ? kMaxSide : 1;
    }

    int col(double x) const { return cell(x - m_left, m_cols); }
    int row(double y) const { return cell(y - m_top, m_rows); }
    static int cell(double offset, int side)
    {
        const double k = std::floor(offset / kCell);
        return k >= side - 1 ? side - 1 : k >= 0 ? int(k) : 0;
    }

    // The cells under a box: its edges reckoned as QRectF::intersects does, each to its cell.
    Span span(const QRectF &box) const
    {
        const double x0 = box.x(), x1 = box.x() + box.width(), y0 = box.y(), y1 = box.y() + box.height();
        const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
        if (!finite)
            return {0, 0, -1, -1, false};
        return {col(std::min(x0, x1)), row(std::min(y0, y1)), col(std::max(x0, x1)), row(std::max(y0, y1)), true};
    }

    double m_left = 0, m_top = 0;
    int m_cols = 1, m_rows = 1;
    std::vector<std::vector<unsigned>> m_cells;
    std::vector<QRectF> m_boxes;
    std::vector<unsigned> m_wild; // boxes with an edge that is no finite number
};

} // namespace corvane::map
