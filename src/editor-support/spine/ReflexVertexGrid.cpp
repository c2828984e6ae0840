/*
 * Builds and maintains a uniform grid over an outline's bounding box, with a doubly linked list of
 * filed vertex indexes in each cell. reset sizes the grid and empties every list. add and remove
 * then file and unfile vertexes. They read coordinates from the vector reset was given, which must
 * outlive the grid's use.
 */
#include "editor-support/spine/ReflexVertexGrid.h"

#include <algorithm>
#include <cmath>

namespace spine {

void ReflexVertexGrid::reset(const Vector<float>& vertices, size_t cells) {
    _vertices = &vertices;
    // Points are x, y pairs; an odd trailing float is ignored.
    const size_t count = vertices.size() / 2;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool finite = true;
    // Stops at the first non-finite point, which then forces a single cell.
    for (size_t i = 0; i < count && finite; ++i) {
        const double x = vertices[i * 2], y = vertices[i * 2 + 1];
        finite = std::isfinite(x) && std::isfinite(y);
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    const double width = maxX - minX, height = maxY - minY;
    _columns = _rows = 1;
    if (finite && std::isfinite(width) && std::isfinite(height) && cells > 1) {
        // Square cells, as many as asked for, at most 1024 a side.
        const double side = std::sqrt(std::max(width * height, 1e-300) / static_cast<double>(cells));
        if (side > 0 && std::isfinite(side)) {
            _columns = static_cast<int>(std::clamp(std::ceil(width / side), 1.0, 1024.0));
            _rows = static_cast<int>(std::clamp(std::ceil(height / side), 1.0, 1024.0));
        }
    }
    _minX = minX;
    _minY = minY;
    // A zero extent gives scale 0, so every point maps to column or row 0.
    _columnScale = width > 0 ? _columns / width : 0;
    _rowScale = height > 0 ? _rows / height : 0;
    _firstInCell.setSize(static_cast<size_t>(_columns) * _rows, -1);
    // Every head and every _cell entry is set to -1 here; the link arrays need no clearing because
    // add writes both links before a vertex joins a list.
    for (size_t i = 0; i < _firstInCell.size(); ++i) _firstInCell[i] = -1;
    _nextInCell.setSize(count, -1);
    _previousInCell.setSize(count, -1);
    _cell.setSize(count, -1);
    for (size_t i = 0; i < count; ++i) _cell[i] = -1;
}

void ReflexVertexGrid::add(int vertex) {
    // A vertex already filed is not filed twice.
    if (_cell[vertex] >= 0) return;
    // The cell comes from the vertex's coordinates at this moment; later moves are not tracked,
    // and remove uses the stored cell.
    const int cell = row((*_vertices)[vertex * 2u + 1]) * _columns + column((*_vertices)[vertex * 2u]);
    _cell[vertex] = cell;
    _previousInCell[vertex] = -1;
    _nextInCell[vertex] = _firstInCell[cell];
    if (_firstInCell[cell] >= 0) _previousInCell[_firstInCell[cell]] = vertex;
    // New vertexes go to the front of their cell's list.
    _firstInCell[cell] = vertex;
}

void ReflexVertexGrid::remove(int vertex) {
    const int cell = _cell[vertex];
    // Removing an unfiled vertex does nothing.
    if (cell < 0) return;
    const int previous = _previousInCell[vertex], next = _nextInCell[vertex];
    if (previous >= 0) {
        _nextInCell[previous] = next;
    } else {
        _firstInCell[cell] = next;
    }
    if (next >= 0) _previousInCell[next] = previous;
    _cell[vertex] = -1;
}

} // namespace spine
