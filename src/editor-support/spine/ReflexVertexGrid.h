#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace spine {

// The reflex corners of an outline being cut into ears, filed by where they
// lie: an ear test looks only at those in the cells its triangle crosses.
// A search finds an accepted vertex whenever a filed one is accepted (not
// always the one a test of every filed vertex would meet first). The cost
// of a cut grows a little faster than the number of points on round,
// star-shaped and randomly self-crossing outlines (keel_clipping_bench);
// points bunched near long thin triangles, outside them, can still make
// it grow with the square of the number of points.
class ReflexVertexGrid : public SpineObject {
public:
    // Empties the grid and spreads about `cells` cells over the points of
    // `vertices` [x, y, ...]. Outlines with points that are not finite get
    // one cell.
    void reset(const Vector<float>& vertices, size_t cells);
    void add(int vertex);
    void remove(int vertex);

    // A filed vertex for which `accepts(vertex)` holds among those in the
    // cells the triangle (a, b, c) may reach, or -1: in each row of cells
    // only the columns its part in that row spans, widened by a hundredth
    // of a cell, far beyond rounding. A long thin triangle then costs the
    // cells along it, not all the cells of its box.
    template <typename Accepts>
    int findInTriangle(double ax, double ay, double bx, double by, double cx, double cy, Accepts accepts) const {
        const double minX = std::min({ax, bx, cx}), maxX = std::max({ax, bx, cx});
        const int firstRow = row(std::min({ay, by, cy})), lastRow = row(std::max({ay, by, cy}));
        const int firstColumn = column(minX), lastColumn = column(maxX);
        // A small box is cheaper to search whole.
        if ((lastRow - firstRow + 1) * (lastColumn - firstColumn + 1) <= kWholeBoxCells ||
            !(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(ay) && std::isfinite(by) &&
              std::isfinite(cy)) ||
            _rowScale <= 0 || _columnScale <= 0)
            return findInCells(firstColumn, lastColumn, firstRow, lastRow, accepts);
        // Each edge from its lower end, with its x step per unit of y.
        struct Edge {
            double x0, y0, x1, y1, slope;
        } edges[3];
        const double xs[3] = {ax, bx, cx}, ys[3] = {ay, by, cy};
        for (int e = 0; e < 3; ++e) {
            const int from = ys[e] <= ys[(e + 1) % 3] ? e : (e + 1) % 3, to = from == e ? (e + 1) % 3 : e;
            const double height = ys[to] - ys[from];
            edges[e] = Edge{xs[from], ys[from], xs[to], ys[to], height > 0 ? (xs[to] - xs[from]) / height : 0};
        }
        const double margin = 0.01, pad = margin / _columnScale;
        for (int r = firstRow; r <= lastRow; ++r) {
            const double low = _minY + (r - margin) / _rowScale, high = _minY + (r + 1 + margin) / _rowScale;
            double left = maxX, right = minX;
            for (const Edge& edge : edges) {
                if (edge.y1 < low || edge.y0 > high) continue;
                // Where the edge meets the band's lines, or its ends.
                auto xAt = [&edge](double y) {
                    if (y <= edge.y0) return edge.x0;
                    if (y >= edge.y1) return edge.x1;
                    return std::clamp(edge.x0 + (y - edge.y0) * edge.slope, std::min(edge.x0, edge.x1),
                                      std::max(edge.x0, edge.x1));
                };
                const double from = xAt(low), to = xAt(high);
                left = std::min({left, from, to});
                right = std::max({right, from, to});
            }
            if (left > right) continue;
            const int found = findInCells(column(left - pad), column(right + pad), r, r, accepts);
            if (found >= 0) return found;
        }
        return -1;
    }
    // The first accepted filed vertex in any cell, or -1.
    template <typename Accepts>
    int findAnywhere(Accepts accepts) const {
        return findInCells(0, _columns - 1, 0, _rows - 1, accepts);
    }

private:
    static constexpr int kWholeBoxCells = 64;

    template <typename Accepts>
    int findInCells(int firstColumn, int lastColumn, int firstRow, int lastRow, Accepts accepts) const {
        for (int r = firstRow; r <= lastRow; ++r) {
            for (int c = firstColumn; c <= lastColumn; ++c) {
                for (int v = _firstInCell[static_cast<size_t>(r) * _columns + c]; v >= 0; v = _nextInCell[v]) {
                    if (accepts(v)) return v;
                }
            }
        }
        return -1;
    }

    // Cells by a monotone map of the coordinate: a point inside the box
    // always lies in a cell the box covers.
    int column(double x) const { return cellIndex((x - _minX) * _columnScale, _columns); }
    int row(double y) const { return cellIndex((y - _minY) * _rowScale, _rows); }
    static int cellIndex(double scaled, int count) {
        // Not finite (a point of an outline given one cell): the first cell.
        if (!(scaled >= 0)) return 0;
        return scaled >= count ? count - 1 : static_cast<int>(scaled);
    }

    const Vector<float>* _vertices = nullptr;
    double _minX = 0, _minY = 0, _columnScale = 0, _rowScale = 0;
    int _columns = 1, _rows = 1;
    // Each cell's vertexes as a list threaded through the vertexes; -1 ends
    // it, and a vertex not filed has cell -1.
    Vector<int> _firstInCell, _nextInCell, _previousInCell, _cell;
};

} // namespace spine
