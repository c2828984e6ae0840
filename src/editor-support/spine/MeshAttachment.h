#pragma once

#include "editor-support/spine/Color.h"
#include "editor-support/spine/HasRendererObject.h"
#include "editor-support/spine/VertexAttachment.h"

namespace spine {

// A textured triangle mesh. A linked mesh shares its parent's geometry and
// has its own region.
class MeshAttachment : public VertexAttachment, public HasRendererObject {
    SPINE_RTTI

public:
    explicit MeshAttachment(const String& name);
    ~MeshAttachment() override;

    // Maps the region UVs (0..1 in the original image) to page UVs through
    // the region's place, rotation degrees and whitespace offsets.
    void updateUVs();

    float getRegionU() const { return _regionU; }
    void setRegionU(float v) { _regionU = v; }
    float getRegionV() const { return _regionV; }
    void setRegionV(float v) { _regionV = v; }
    float getRegionU2() const { return _regionU2; }
    void setRegionU2(float v) { _regionU2 = v; }
    float getRegionV2() const { return _regionV2; }
    void setRegionV2(float v) { _regionV2 = v; }
    bool getRegionRotate() const { return _regionRotate; }
    void setRegionRotate(bool v) { _regionRotate = v; }
    int getRegionDegrees() const { return _regionDegrees; }
    void setRegionDegrees(int v) { _regionDegrees = v; }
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

    Vector<float>& getRegionUVs() { return _regionUVs; }
    // Page UVs, two per vertex, filled by updateUVs.
    Vector<float>& getUVs() { return _uvs; }
    Vector<unsigned short>& getTriangles() { return _triangles; }
    Vector<unsigned short>& getEdges() { return _edges; }
    // Two floats per hull vertex.
    int getHullLength() const { return _hullLength; }
    void setHullLength(int v) { _hullLength = v; }
    float getWidth() const { return _width; }
    void setWidth(float v) { _width = v; }
    float getHeight() const { return _height; }
    void setHeight(float v) { _height = v; }
    Color& getColor() { return _color; }
    const String& getPath() const { return _path; }
    void setPath(const String& v) { _path = v; }

    MeshAttachment* getParentMesh() const { return _parentMesh; }
    // Links to parent: copies its bones, vertices, world vertices length,
    // region UVs, triangles, edges, hull and size. The parent is kept alive
    // by a reference while linked.
    void setParentMesh(MeshAttachment* parent);

    // A new linked mesh of the same name, region, path, colour and deform
    // attachment whose parent is this mesh's parent, or this mesh.
    MeshAttachment* newLinkedMesh();
    // A linked mesh gives newLinkedMesh(); any other a deep copy.
    Attachment* copy() override;

private:
    void copyRegionTo(MeshAttachment* other) const;

    float _regionU = 0, _regionV = 0, _regionU2 = 0, _regionV2 = 0;
    bool _regionRotate = false;
    int _regionDegrees = 0;
    float _regionOffsetX = 0, _regionOffsetY = 0, _regionWidth = 0, _regionHeight = 0;
    float _regionOriginalWidth = 0, _regionOriginalHeight = 0;
    MeshAttachment* _parentMesh = nullptr;
    Vector<float> _regionUVs;
    Vector<float> _uvs;
    Vector<unsigned short> _triangles;
    Vector<unsigned short> _edges;
    String _path;
    Color _color;
    int _hullLength = 0;
    float _width = 0, _height = 0;
};

} // namespace spine
