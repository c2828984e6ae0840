#pragma once

// The assembler of script-built geometry: meshes in a render data list and
// draw records, each naming an effect, a mesh and a vertex and index range.
// Its handle commits the records to the model batcher, which copies each
// range into its mesh buffer, moves the positions to world space and applies
// the node's cascaded opacity on the way.
//
// Every range comes from the scripts: a record whose vertices or indices lie
// outside its mesh's arrays, or whose indices name vertices outside its
// range, is skipped (logged once), never read past.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/assembler/AssemblerBase.h"

namespace keel {
namespace renderer {

class EffectVariant;
class MeshBuffer;
class RenderData;
class RenderDataList;

// Name hashes of the attributes the assemblers look up, made once.
namespace attributes {
extern const size_t kPosition;
extern const size_t kColor;
} // namespace attributes

class Assembler : public AssemblerBase {
public:
    // One draw record.
    struct IARenderData {
        IARenderData() = default;
        IARenderData(const IARenderData& other);
        IARenderData& operator=(const IARenderData& other);
        ~IARenderData();
        void setEffect(EffectVariant* value);

        EffectVariant* effect = nullptr;
        // -1: the record's own index.
        int32_t meshIndex = -1;
        int32_t verticesStart = 0;
        // -1: every vertex (index) of the mesh.
        int32_t verticesCount = -1;
        int32_t indicesStart = 0;
        int32_t indicesCount = -1;
    };

    // Records one assembler holds at most.
    static constexpr size_t kMaxRecords = 4096;

    Assembler();
    ~Assembler() override;

    void handle(NodeProxy* node, ModelBatcher* batcher, Scene* scene) override;
    void reset() override;
    virtual void beforeFillBuffers(size_t index);
    virtual void fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index);
    virtual void setRenderDataList(RenderDataList* list);
    // A format without a float "a_position" of 2 or 3 components inside its
    // vertex, or whose vertex size is not a whole number of floats, is
    // refused (logged); a byte "a_color" outside the vertex is not written.
    virtual void setVertexFormat(VertexFormat* format);
    virtual void updateOpacity(size_t index, uint8_t opacity);
    virtual void updateEffect(size_t index, EffectVariant* effect);

    // Each grows the records to index + 1; an index of kMaxRecords or more
    // is refused (logged).
    void updateMeshIndex(size_t index, int32_t meshIndex);
    void updateVerticesRange(size_t index, int32_t start, int32_t count);
    void updateIndicesRange(size_t index, int32_t start, int32_t count);

    void ignoreWorldMatrix() { _ignoreWorldMatrix = true; }
    bool isIgnoreWorldMatrix() const { return _ignoreWorldMatrix; }
    void ignoreOpacityFlag() { _ignoreOpacity = true; }
    bool isIgnoreOpacityFlag() const { return _ignoreOpacity; }

    size_t getIARenderDataCount() const { return _iaData.size(); }
    // Null beyond the records.
    EffectVariant* getEffect(size_t index) const { return index < _iaData.size() ? _iaData[index].effect : nullptr; }
    RenderDataList* getRenderDataList() const { return _renderDataList; }
    VertexFormat* getVertexFormat() const { return _vertexFormat; }
    uint32_t getBytesPerVertex() const { return _bytesPerVertex; }

protected:
    // A record resolved against its mesh, every range checked.
    struct Range {
        RenderData* mesh = nullptr;
        uint32_t vertexStart = 0;
        uint32_t vertexCount = 0;
        uint32_t indexStart = 0;
        uint32_t indexCount = 0;
    };

    IARenderData* recordAt(size_t index);
    // False (nothing to draw, problems logged once) when the record, its mesh
    // or its ranges do not hold.
    bool resolve(size_t index, uint32_t bytesPerVertex, Range* range);
    // Copies the range into the batcher's buffer for the format, the
    // positions moved by `world` when given, the indices rebased.
    void copyRange(ModelBatcher* batcher, VertexFormat* format, uint32_t bytesPerVertex, const Range& range,
                   const Mat4* world);
    // Moves `count` vertex positions at `vertices` (`stride` bytes apart) by
    // the matrix; 2-component positions as (x, y, 0, 1).
    void transformPositions(uint8_t* vertices, uint32_t count, uint32_t stride, const Mat4& world) const;
    bool hasPositions() const { return _posElement != nullptr; }

    RenderDataList* _renderDataList = nullptr;
    std::vector<IARenderData> _iaData;
    uint32_t _bytesPerVertex = 0;
    // In floats.
    size_t _posOffset = 0;
    // In bytes: the colour's alpha.
    size_t _alphaOffset = 0;
    VertexFormat* _vertexFormat = nullptr;
    const VertexFormat::Element* _posElement = nullptr;
    const VertexFormat::Element* _colorElement = nullptr;
    bool _ignoreWorldMatrix = false;
    bool _ignoreOpacity = false;
};

} // namespace renderer
} // namespace keel
