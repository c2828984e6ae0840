/*
 * Declares a quad attachment with its placement on the bone and the region values that size it
 * within its texture. It also holds cached bone-space corners and texture coordinates, which
 * updateOffset and setUVs fill.
 */
#pragma once

#include "editor-support/spine/Attachment.h"
#include "editor-support/spine/Color.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/Vector.h"

namespace spine {

class Bone;

// A textured quad on a bone. Corners and texture coordinates are kept in
// the order bottom-right, bottom-left, upper-left, upper-right.
class RegionAttachment : public Attachment, public HasRendererObject {
    SPINE_RTTI

public:
    explicit RegionAttachment(const String& name);
    ~RegionAttachment() override;

    // Recomputes the corner offsets from the placement and region values.
    void updateOffset();
    // (u, v) and (u2, v2) are opposite corners; with rotate, each corner's pair shifts one place
    // along the corner order.
    void setUVs(float u, float v, float u2, float v2, bool rotate);

    // Writes the four corners' world positions at offset, offset + stride, ...
    void computeWorldVertices(Bone& bone, float* worldVertices, size_t offset, size_t stride = 2);
    // Grows worldVertices when it is too short; a stride under 2 counts as 2.
    void computeWorldVertices(Bone& bone, Vector<float>& worldVertices, size_t offset, size_t stride = 2);

    // Placement setters do not refresh the cached corners; call updateOffset after them.
    float getX() const { return _x; }
    void setX(float v) { _x = v; }
    float getY() const { return _y; }
    void setY(float v) { _y = v; }
    float getRotation() const { return _rotation; }
    void setRotation(float v) { _rotation = v; }
    float getScaleX() const { return _scaleX; }
    void setScaleX(float v) { _scaleX = v; }
    float getScaleY() const { return _scaleY; }
    void setScaleY(float v) { _scaleY = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }
    Color& getColor() { return _color; }
    const String& getPath() const { return _path; }
    void setPath(const String& v) { _path = v; }

    // Region values are in the units of the original size; updateOffset scales them by width over
    // original width.
    float getRegionOffsetX() const { return _regionOffsetX; }
    void setRegionOffsetX(float v) { _regionOffsetX = v; }
    float getRegionOffsetY() const { return _regionOffsetY; }
    void setRegionOffsetY(float v) { _regionOffsetY = v; }
    float getRegionWidth() const { return _regionWidth; }
    void setRegionWidth(float v) { _regionWidth = v; }
    float getRegionHeight() const { return _regionHeight; }
    void setRegionHeight(float v) { _regionHeight = v; }
    float getRegionOriginalWidth() const { return _regionOriginalWidth; }
    void setRegionOriginalWidth(float v) { _regionOriginalWidth = v; }
    float getRegionOriginalHeight() const { return _regionOriginalHeight; }
    void setRegionOriginalHeight(float v) { _regionOriginalHeight = v; }

    // Mutable caches: edits here bypass updateOffset and setUVs and are overwritten at their next
    // call.
    Vector<float>& getOffset() { return _vertexOffset; }
    Vector<float>& getUVs() { return _uvs; }

    // Same values, own path, vectors and colour (clamped); no renderer object.
    Attachment* copy() override;

private:
    // Scale defaults to 1 and every other value to 0.
    float _x = 0, _y = 0, _rotation = 0, _scaleX = 1, _scaleY = 1, _width = 0, _height = 0;
    float _regionOffsetX = 0, _regionOffsetY = 0, _regionWidth = 0, _regionHeight = 0;
    float _regionOriginalWidth = 0, _regionOriginalHeight = 0;
    // Eight floats, x and y per corner, in bone space.
    Vector<float> _vertexOffset;
    Vector<float> _uvs;
    // Copied by value in copy.
    String _path;
    Color _color;
};

} // namespace spine
