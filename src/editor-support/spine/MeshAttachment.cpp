/*
 * Derives a mesh's page texture coordinates from its region in an atlas page, links meshes to a
 * parent whose geometry they mirror, and copies meshes. setParentMesh takes a reference on the new
 * parent and replaces this mesh's bones, vertices, region UVs, triangles, edges, hull and size
 * with the parent's; the destructor drops that reference. copyRegionTo moves region, path and
 * colour for both copy routes: newLinkedMesh then links and recomputes UVs, while copy duplicates
 * geometry and finished UVs directly.
 */
#include "editor-support/spine/MeshAttachment.h"

#include "editor-support/spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(MeshAttachment, VertexAttachment)

MeshAttachment::MeshAttachment(const String& name) : VertexAttachment(name), _color(1, 1, 1, 1) {}

MeshAttachment::~MeshAttachment() { Attachment::release(_parentMesh); }

void MeshAttachment::updateUVs() {
    size_t n = _regionUVs.size();
    // Resized only when the count differs; every pair of region UVs is then overwritten.
    if (_uvs.size() != n) _uvs.setSize(n, 0);
    float u = _regionU, v = _regionV;
    float du = _regionU2 - _regionU, dv = _regionV2 - _regionV;
    float rw = _regionWidth, rh = _regionHeight;
    float ow = _regionOriginalWidth, oh = _regionOriginalHeight;
    float ox = _regionOffsetX, oy = _regionOffsetY;
    // Page size in pixels from the region's size and UV extent; a 90 degree
    // region lies on its side in the page.
    float pageW, pageH;
    // ratio gives 0 for a zero extent, so an empty region yields inverse sizes of 0 and every UV
    // collapses to the region's corner u, v.
    if (_regionDegrees == 90) {
        pageW = MathUtil::ratio(rh, du);
        pageH = MathUtil::ratio(rw, dv);
    } else {
        pageW = MathUtil::ratio(rw, du);
        pageH = MathUtil::ratio(rh, dv);
    }
    float inverseW = MathUtil::ratio(1, pageW), inverseH = MathUtil::ratio(1, pageH);
    switch (_regionDegrees) {
    // On its side in the page, u takes the vertex's second coordinate scaled by oh, and v takes
    // the first, flipped, scaled by ow.
    case 90:
        u -= (oh - oy - rh) * inverseW;
        v -= (ow - ox - rw) * inverseH;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + _regionUVs[i + 1] * oh * inverseW;
            _uvs[i + 1] = v + (1 - _regionUVs[i]) * ow * inverseH;
        }
        break;
    case 180:
        u -= (ow - ox - rw) * inverseW;
        v -= oy * inverseH;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + (1 - _regionUVs[i]) * ow * inverseW;
            _uvs[i + 1] = v + (1 - _regionUVs[i + 1]) * oh * inverseH;
        }
        break;
    case 270:
        u -= oy * inverseW;
        v -= ox * inverseH;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + (1 - _regionUVs[i + 1]) * oh * inverseW;
            _uvs[i + 1] = v + _regionUVs[i] * ow * inverseH;
        }
        break;
    // Covers 0 and any other degree value. Example: u 0.25, u2 0.375 and width 128 give a 1024
    // pixel page; offset x 16 moves u to 0.234375, and with original width 160 a region UV of 0.5
    // lands at 0.234375 + 0.5 * 160 / 1024 = 0.3125.
    default:
        u -= ox * inverseW;
        v -= (oh - oy - rh) * inverseH;
        for (size_t i = 0; i + 1 < n; i += 2) {
            _uvs[i] = u + _regionUVs[i] * ow * inverseW;
            _uvs[i + 1] = v + _regionUVs[i + 1] * oh * inverseH;
        }
        break;
    }
}

void MeshAttachment::setParentMesh(MeshAttachment* parent) {
    // Linking to itself or to the current parent does nothing, so calling again with the same
    // parent does not refresh the copied geometry.
    if (parent == this || parent == _parentMesh) return;
    // A parent whose own parent chain leads back here would keep itself alive.
    for (MeshAttachment* p = parent; p; p = p->_parentMesh)
        if (p == this) return;
    if (parent) parent->reference();
    Attachment::release(_parentMesh);
    _parentMesh = parent;
    // A null parent only unlinks; the geometry copied earlier stays.
    if (!parent) return;
    _bones.clearAndAddAll(parent->_bones);
    _vertices.clearAndAddAll(parent->_vertices);
    _worldVerticesLength = parent->_worldVerticesLength;
    _regionUVs.clearAndAddAll(parent->_regionUVs);
    _triangles.clearAndAddAll(parent->_triangles);
    _hullLength = parent->_hullLength;
    _edges.clearAndAddAll(parent->_edges);
    _width = parent->_width;
    _height = parent->_height;
}

void MeshAttachment::copyRegionTo(MeshAttachment* other) const {
    other->_regionU = _regionU, other->_regionV = _regionV;
    other->_regionU2 = _regionU2, other->_regionV2 = _regionV2;
    other->_regionRotate = _regionRotate, other->_regionDegrees = _regionDegrees;
    other->_regionOffsetX = _regionOffsetX, other->_regionOffsetY = _regionOffsetY;
    other->_regionWidth = _regionWidth, other->_regionHeight = _regionHeight;
    other->_regionOriginalWidth = _regionOriginalWidth, other->_regionOriginalHeight = _regionOriginalHeight;
    other->_path = _path;
    other->_color.set(_color);
}

// The copy links to this mesh's parent when it has one, so copying a linked mesh gives a sibling.
// UVs come last because they need both the copied region and the parent's region UVs.
MeshAttachment* MeshAttachment::newLinkedMesh() {
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    if (!copy) return nullptr;
    copyRegionTo(copy);
    copy->setDeformAttachment(_deformAttachment);
    copy->setParentMesh(_parentMesh ? _parentMesh : this);
    copy->updateUVs();
    copied(*this, *copy);
    return copy;
}

// A non-linked copy takes _uvs as already computed, so it needs no updateUVs call.
Attachment* MeshAttachment::copy() {
    if (_parentMesh) return newLinkedMesh();
    MeshAttachment* copy = new (__FILE__, __LINE__) MeshAttachment(getName());
    if (!copy) return nullptr;
    copyRegionTo(copy);
    copyTo(copy);
    copy->_regionUVs.clearAndAddAll(_regionUVs);
    copy->_uvs.clearAndAddAll(_uvs);
    copy->_triangles.clearAndAddAll(_triangles);
    copy->_hullLength = _hullLength;
    copy->_edges.clearAndAddAll(_edges);
    copy->_width = _width;
    copy->_height = _height;
    copied(*this, *copy);
    return copy;
}

} // namespace spine
