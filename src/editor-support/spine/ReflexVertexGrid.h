#pragma once

#include "editor-support/spine/SpineObject.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

// The reflex corners of an outline being cut into ears, filed by where they
// lie: an ear test looks only at those in the cells its triangle's bounds
// cover, so outlines of thousands of points cut in about linear time. What
// a search finds is exactly what a test of every filed vertex would.
class ReflexVertexGrid : public SpineObject {
public:
    // Empties the grid and spreads about `cells` cells over the points of
    // `vertices` [x, y, ...]. Outlines with points that are not finite get
    // one cell.
    void reset(const Vector<float>& vertices, size_t cells);
    void add(int vertex);
    void remove(int vertex);

    // The first filed vertex in the cells the box [minX, maxX] x [minY, maxY]
    // covers for which `accepts(vertex)` holds, or -1.
    template <typename Accepts>
    int find(double minX, double minY, double maxX, double maxY, Accepts accepts) const {
        return findInCells(column(minX), column(maxX), row(minY), row(maxY), accepts);
    }
    // The same over every cell.
    template <typename Accepts>
    int findAnywhere(Accepts accepts) const {
        return findInCells(0, _columns - 1, 0, _rows - 1, accepts);
    }

private:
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
    static int cellIndex(double scaled, int count);

    const Vector<float>* _vertices = nullptr;
    double _minX = 0, _minY = 0, _columnScale = 0, _rowScale = 0;
    int _columns = 1, _rows = 1;
    // Each cell's vertexes as a list threaded through the vertexes; -1 ends
    // it, and a vertex not filed has cell -1.
    Vector<int> _firstInCell, _nextInCell, _previousInCell, _cell;
};

} // namespace spine
