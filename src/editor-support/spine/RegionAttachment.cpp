/*
 * Builds a textured quad's four corners in bone space and their texture coordinates, then maps the
 * corners to world space through a bone. updateOffset must run after any placement or region value
 * changes, since computeWorldVertices reads only the cached offsets. setUVs fills the texture
 * coordinates in the same corner order. copy carries both caches over.
 */
#include "editor-support/spine/RegionAttachment.h"

#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MathUtil.h"

namespace spine {

SPINE_RTTI_IMPL(RegionAttachment, Attachment)

namespace {
// Float slots of one corner array: x then y for bottom-right, bottom-left, upper-left,
// upper-right; in _uvs the x slot holds u and the y slot v.
enum Corner { BRX = 0, BRY, BLX, BLY, ULX, ULY, URX, URY };
} // namespace

// Colour starts opaque white; both arrays hold 8 zeros until updateOffset and setUVs fill them.
RegionAttachment::RegionAttachment(const String& name) : Attachment(name), _color(1, 1, 1, 1) {
    _vertexOffset.setSize(8, 0);
    _uvs.setSize(8, 0);
}

RegionAttachment::~RegionAttachment() = default;

void RegionAttachment::updateOffset() {
    // Scale from region units to attachment units: MathUtil::ratio of width to original width,
    // times the attachment scale.
    float kx = MathUtil::ratio(_width, _regionOriginalWidth) * _scaleX;
    float ky = MathUtil::ratio(_height, _regionOriginalHeight) * _scaleY;
    // Lower-left of the region relative to the centre: width 100, original 100, scale 1 and offset
    // 0 give x1 = -50 and, with region width 100, x2 = 50.
    float x1 = -_width / 2 * _scaleX + _regionOffsetX * kx;
    float y1 = -_height / 2 * _scaleY + _regionOffsetY * ky;
    float x2 = x1 + _regionWidth * kx;
    float y2 = y1 + _regionHeight * ky;
    // Each corner is rotated by _rotation and then moved by (_x, _y).
    float cosine = MathUtil::cosDeg(_rotation), sine = MathUtil::sinDeg(_rotation);
    float x1c = x1 * cosine + _x, x1s = x1 * sine;
    float y1c = y1 * cosine + _y, y1s = y1 * sine;
    float x2c = x2 * cosine + _x, x2s = x2 * sine;
    float y2c = y2 * cosine + _y, y2s = y2 * sine;
    // Bottom corners use y1 and upper ones y2; with rotation 0, BRX is x2 + _x.
    _vertexOffset[BRX] = x2c - y1s;
    _vertexOffset[BRY] = y1c + x2s;
    _vertexOffset[BLX] = x1c - y1s;
    _vertexOffset[BLY] = y1c + x1s;
    _vertexOffset[ULX] = x1c - y2s;
    _vertexOffset[ULY] = y2c + x1s;
    _vertexOffset[URX] = x2c - y2s;
    _vertexOffset[URY] = y2c + x2s;
}

void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotate) {
    if (rotate) {
        // Each corner takes the pair the previous corner in the order has when unrotated:
        // bottom-right gets upper-right's (u2, v), bottom-left gets bottom-right's, and so on.
        _uvs[BRX] = u2, _uvs[BRY] = v;
        _uvs[BLX] = u2, _uvs[BLY] = v2;
        _uvs[ULX] = u, _uvs[ULY] = v2;
        _uvs[URX] = u, _uvs[URY] = v;
    } else {
        _uvs[BRX] = u2, _uvs[BRY] = v2;
        _uvs[BLX] = u, _uvs[BLY] = v2;
        _uvs[ULX] = u, _uvs[ULY] = v;
        _uvs[URX] = u2, _uvs[URY] = v;
    }
}

void RegionAttachment::computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride) {
    // A stride under 2 would make corners overlap, so it is raised to 2.
    if (stride < 2) stride = 2;
    // Grows the vector with zeros to hold the last corner and never shrinks it; offset 0 and
    // stride 4 need 16 floats here.
    if (worldVertices.size() < offset + 4 * stride) worldVertices.setSize(offset + 4 * stride, 0);
    computeWorldVertices(bone, worldVertices.buffer(), offset, stride);
}

void RegionAttachment::computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride) {
    // The pointer form does no size check; the caller provides room for offset + 3 * stride + 2
    // floats.
    if (!worldVertices) return;
    if (stride < 2) stride = 2;
    float x = bone.getWorldX(), y = bone.getWorldY();
    float a = bone.getA(), b = bone.getB(), c = bone.getC(), d = bone.getD();
    for (size_t corner = 0; corner < 4; ++corner, offset += stride) {
        float ox = _vertexOffset[corner * 2], oy = _vertexOffset[corner * 2 + 1];
        // Bone matrix times the corner offset, plus the bone's world position; only the two floats
        // at each offset are written.
        worldVertices[offset] = ox * a + oy * b + x;
        worldVertices[offset + 1] = ox * c + oy * d + y;
    }
}

Attachment* RegionAttachment::copy() {
    RegionAttachment* copy = new (__FILE__, __LINE__) RegionAttachment(getName());
    if (!copy) return nullptr;
    copy->_x = _x, copy->_y = _y, copy->_rotation = _rotation;
    copy->_scaleX = _scaleX, copy->_scaleY = _scaleY;
    copy->_width = _width, copy->_height = _height;
    copy->_regionOffsetX = _regionOffsetX, copy->_regionOffsetY = _regionOffsetY;
    copy->_regionWidth = _regionWidth, copy->_regionHeight = _regionHeight;
    copy->_regionOriginalWidth = _regionOriginalWidth, copy->_regionOriginalHeight = _regionOriginalHeight;
    copy->_path = _path;
    copy->_color.set(_color);
    copy->_uvs.clearAndAddAll(_uvs);
    // The cached corner offsets come along, so the copy needs no updateOffset.
    copy->_vertexOffset.clearAndAddAll(_vertexOffset);
    copied(*this, *copy);
    return copy;
}

} // namespace spine
