/*
 * Keeps a list of draw records against a shared render data list and vertex format, and turns each
 * record into batcher input. Scripts fill the records through the update calls. handle passes the
 * assembler to the batcher. fillBuffers resolves a record against its mesh, checks every range and
 * index, then copies the vertices into the batcher's mesh buffer with rebased 16-bit indices,
 * moving positions to world space unless a model matrix is used or the world matrix is ignored.
 * setVertexFormat caches the position and colour offsets that the copy and updateOpacity rely on,
 * and each rebinding or record change re-arms the once-only report.
 */
#include "renderer/scene/assembler/Assembler.h"

#include <cstring>

#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/scene/MeshBuffer.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/RenderData.h"

namespace keel {
namespace renderer {

namespace attributes {
// Hashed once during static initialisation; setVertexFormat looks the elements up by these hashes.
const size_t kPosition = VertexFormat::hashName("a_position");
const size_t kColor = VertexFormat::hashName("a_color");
} // namespace attributes

// --- records ---

Assembler::IARenderData::IARenderData(const IARenderData& other) { *this = other; }

// Copies field by field so the effect goes through setEffect and gets its reference; the copy
// constructor reuses this on a default record.
Assembler::IARenderData& Assembler::IARenderData::operator=(const IARenderData& other) {
    setEffect(other.effect);
    meshIndex = other.meshIndex;
    verticesStart = other.verticesStart;
    verticesCount = other.verticesCount;
    indicesStart = other.indicesStart;
    indicesCount = other.indicesCount;
    return *this;
}

// Releases the held effect, so dropping records from _iaData by clear or resize releases their
// effects.
Assembler::IARenderData::~IARenderData() { setEffect(nullptr); }

// Retains the new effect before releasing the old one, and assigning the effect already held
// returns at once, so a record does not drop the reference it keeps.
void Assembler::IARenderData::setEffect(EffectVariant* value) {
    if (value == effect) {
        return;
    }
    if (value != nullptr) {
        value->retain();
    }
    if (effect != nullptr) {
        effect->release();
    }
    effect = value;
}

// --- Assembler ---

Assembler::Assembler() = default;

// Records are cleared first, releasing their effects, then the list and format references taken in
// the setters are released.
Assembler::~Assembler() {
    _iaData.clear();
    if (_renderDataList != nullptr) {
        _renderDataList->release();
    }
    if (_vertexFormat != nullptr) {
        _vertexFormat->release();
    }
}

// The batcher receives the assembler itself with the node's culling mask; the scene is not used.
void Assembler::handle(NodeProxy* node, ModelBatcher* batcher, Scene* /*scene*/) {
    batcher->commit(node, this, node->getCullingMask());
}

// Drops every record, releasing its effect, and lets the next problem be logged again.
void Assembler::reset() {
    _iaData.clear();
    clearReported();
}

void Assembler::beforeFillBuffers(size_t /*index*/) {}

// Same retain-before-release pattern as setEffect; a new list re-arms reportOnce, since earlier
// problems concerned the old data.
void Assembler::setRenderDataList(RenderDataList* list) {
    if (list == _renderDataList) {
        return;
    }
    if (list != nullptr) {
        list->retain();
    }
    if (_renderDataList != nullptr) {
        _renderDataList->release();
    }
    _renderDataList = list;
    clearReported();
}

namespace {

// Whether `bytes` bytes at the element's offset lie inside one vertex.
bool insideVertex(const VertexFormat::Element& element, uint64_t bytes, uint32_t vertexBytes) {
    // Checks offset <= vertexBytes before subtracting, so the sum of offset and bytes is never
    // formed and cannot wrap. Example: an element at offset 8 needing 12 bytes in a 20-byte vertex
    // passes, since 12 <= 20 - 8.
    return element.offset <= vertexBytes && bytes <= vertexBytes - element.offset;
}

} // namespace

void Assembler::setVertexFormat(VertexFormat* format) {
    if (format == _vertexFormat) {
        return;
    }
    // The assemblers write positions and alphas at the elements' offsets:
    // both must lie inside the vertex, whatever the format says.
    const VertexFormat::Element* position = format != nullptr ? format->getElement(attributes::kPosition) : nullptr;
    const uint32_t vertexBytes = format != nullptr ? format->getBytes() : 0;
    // Positions are later accessed as float arrays at _posOffset * 4, with the vertex size as
    // stride, so both offset and size must be multiples of 4. Example: a 24-byte vertex with a
    // 3-float a_position at offset 0 passes; a 22-byte vertex fails.
    const bool usable = position != nullptr && position->type == GL_FLOAT &&
                        (position->num == 2 || position->num == 3) && position->offset % 4 == 0 &&
                        vertexBytes % 4 == 0 &&
                        insideVertex(*position, static_cast<uint64_t>(position->num) * 4, vertexBytes);
    if (format != nullptr && !usable) {
        gfxLog("W/renderer: vertex format refused by an assembler: it needs a float a_position of 2 or 3 "
               "components inside a vertex of whole floats");
        // A refused format is then handled exactly like null: the old one is released and the
        // cached offsets cleared, so fillBuffers and updateOpacity do nothing until a usable
        // format is set.
        format = nullptr;
    }
    if (format != nullptr) {
        format->retain();
    }
    if (_vertexFormat != nullptr) {
        _vertexFormat->release();
    }
    _vertexFormat = format;
    // The cached element pointers point into the format, so they are reset before the new format
    // is examined.
    _posElement = nullptr;
    _colorElement = nullptr;
    _bytesPerVertex = 0;
    _posOffset = 0;
    _alphaOffset = 0;
    clearReported();
    if (format == nullptr) {
        return;
    }
    _bytesPerVertex = vertexBytes;
    _posElement = position;
    // Stored in floats: an element at byte 8 gives _posOffset 2, which transformPositions and the
    // sprite writers multiply back by 4.
    _posOffset = position->offset / 4;
    // Opacity is written into byte colours only.
    const VertexFormat::Element* color = format->getElement(attributes::kColor);
    if (color != nullptr && color->type == GL_UNSIGNED_BYTE && color->num == 4 &&
        insideVertex(*color, 4, vertexBytes)) {
        _colorElement = color;
        // Points at the fourth byte of the RGBA colour, so a colour at byte 12 puts alpha at byte
        // 15. Without a matching colour, _colorElement stays null and updateOpacity returns at
        // once.
        _alphaOffset = color->offset + 3;
    }
}

// Grows the records on demand, filling any gap with default records. Example: writing index 5 on
// an empty assembler creates six records; 0 to 4 keep their own mesh and whole-mesh ranges.
Assembler::IARenderData* Assembler::recordAt(size_t index) {
    if (index >= kMaxRecords) {
        gfxLog("W/renderer: assembler record %zu refused: an assembler holds at most %zu", index, kMaxRecords);
        return nullptr;
    }
    if (_iaData.size() <= index) {
        _iaData.resize(index + 1);
    }
    // Any record change re-arms reportOnce, so a skipped record can report again after it is
    // edited.
    clearReported();
    return &_iaData[index];
}

void Assembler::updateEffect(size_t index, EffectVariant* effect) {
    if (IARenderData* record = recordAt(index)) {
        record->setEffect(effect);
    }
}

void Assembler::updateMeshIndex(size_t index, int32_t meshIndex) {
    if (IARenderData* record = recordAt(index)) {
        record->meshIndex = meshIndex;
    }
}

void Assembler::updateVerticesRange(size_t index, int32_t start, int32_t count) {
    if (IARenderData* record = recordAt(index)) {
        record->verticesStart = start;
        record->verticesCount = count;
        // Sets the opacity bit in the shared dirty word, so opacity is written again once the
        // range has changed.
        enableDirty(OPACITY_DIRTY);
    }
}

void Assembler::updateIndicesRange(size_t index, int32_t start, int32_t count) {
    if (IARenderData* record = recordAt(index)) {
        record->indicesStart = start;
        record->indicesCount = count;
    }
}

// Works in int64 so the sums and products of the scripts' int32 values and the byte sizes cannot
// overflow; range is written only on success.
bool Assembler::resolve(size_t index, uint32_t bytesPerVertex, Range* range) {
    if (_renderDataList == nullptr || index >= _iaData.size() || bytesPerVertex == 0) {
        return false;
    }
    const IARenderData& record = _iaData[index];
    // A negative mesh index maps a record to the mesh at its own index.
    const size_t meshIndex = record.meshIndex >= 0 ? static_cast<size_t>(record.meshIndex) : index;
    RenderData* mesh = _renderDataList->getRenderData(meshIndex);
    if (mesh == nullptr) {
        return false;
    }
    const int64_t vertexBytes = static_cast<int64_t>(mesh->getVBytes());
    const int64_t indexBytes = static_cast<int64_t>(mesh->getIBytes());
    const int64_t vertexStart = record.verticesStart;
    // A negative count means the whole array. For example, 240 vertex bytes at 24 bytes per vertex
    // give 10 vertices, and 60 index bytes at 2 bytes each give 30 indices. With a nonzero start,
    // that whole count runs past the mesh and the record is skipped.
    const int64_t vertexCount = record.verticesCount >= 0 ? record.verticesCount : vertexBytes / bytesPerVertex;
    const int64_t indexStart = record.indicesStart;
    const int64_t indexCount = record.indicesCount >= 0 ? record.indicesCount : indexBytes / 2;
    if (vertexStart < 0 || indexStart < 0 || (vertexStart + vertexCount) * bytesPerVertex > vertexBytes ||
        (indexStart + indexCount) * 2 > indexBytes) {
        reportOnce("assembler record %zu skipped: vertices %lld+%lld or indices %lld+%lld lie outside mesh %zu "
                   "(%lld vertex bytes, %lld index bytes)",
                   index, static_cast<long long>(vertexStart), static_cast<long long>(vertexCount),
                   static_cast<long long>(indexStart), static_cast<long long>(indexCount), meshIndex,
                   static_cast<long long>(vertexBytes), static_cast<long long>(indexBytes));
        return false;
    }
    // One record must fit a single page of the mesh buffer.
    if (vertexCount > MeshBuffer::kMaxPageVertices || indexCount > MeshBuffer::kMaxPageIndices) {
        reportOnce("assembler record %zu skipped: %lld vertices and %lld indices are more than one draw holds",
                   index, static_cast<long long>(vertexCount), static_cast<long long>(indexCount));
        return false;
    }
    // Every index must name a vertex of the range: the copy rebases them
    // into 16 bits.
    const SharedBlock& indices = mesh->indexBlock();
    // Every index is checked before anything is copied, so copyRange can rebase without checks;
    // the first stray index logs and skips the whole record.
    for (int64_t i = 0; i < indexCount; ++i) {
        const int64_t vertex = indices.load<uint16_t>(static_cast<size_t>((indexStart + i) * 2));
        if (vertex < vertexStart || vertex >= vertexStart + vertexCount) {
            reportOnce("assembler record %zu skipped: index %lld names vertex %lld outside %lld+%lld", index,
                       static_cast<long long>(indexStart + i), static_cast<long long>(vertex),
                       static_cast<long long>(vertexStart), static_cast<long long>(vertexCount));
            return false;
        }
    }
    range->mesh = mesh;
    range->vertexStart = static_cast<uint32_t>(vertexStart);
    range->vertexCount = static_cast<uint32_t>(vertexCount);
    range->indexStart = static_cast<uint32_t>(indexStart);
    range->indexCount = static_cast<uint32_t>(indexCount);
    return true;
}

// Does nothing when no usable format is set.
void Assembler::transformPositions(uint8_t* vertices, uint32_t count, uint32_t stride, const Mat4& world) const {
    if (_posElement == nullptr) {
        return;
    }
    const float* m = world.m;
    // Converts the float offset back to bytes for the pointer arithmetic.
    const size_t offset = _posOffset * 4;
    if (_posElement->num == 3) {
        for (uint32_t i = 0; i < count; ++i) {
            auto* position = reinterpret_cast<float*>(vertices + i * stride + offset);
            Vec3 point(position[0], position[1], position[2]);
            Vec3::transformMat4(point, world, &point);
            position[0] = point.x;
            position[1] = point.y;
            position[2] = point.z;
        }
        return;
    }
    // (x, y, 0, 1): only x and y are written; the float after y belongs to
    // the next attribute.
    for (uint32_t i = 0; i < count; ++i) {
        auto* position = reinterpret_cast<float*>(vertices + i * stride + offset);
        const float x = position[0];
        const float y = position[1];
        // Uses only the matrix elements that multiply x and y, plus the translation in m[12] and
        // m[13], with z taken as 0.
        position[0] = m[0] * x + m[4] * y + m[12];
        position[1] = m[1] * x + m[5] * y + m[13];
    }
}

void Assembler::copyRange(ModelBatcher* batcher, VertexFormat* format, uint32_t bytesPerVertex, const Range& range,
                          const Mat4* world) {
    // If the batcher has no buffer for the format, or cannot reserve room for both counts, nothing
    // is copied and the record is not drawn.
    MeshBuffer* buffer = batcher->getBuffer(format);
    MeshBuffer::OffsetInfo offsets;
    if (buffer == nullptr || !buffer->request(range.vertexCount, range.indexCount, &offsets)) {
        return;
    }
    uint8_t* vertices = buffer->getVertexBytes() + offsets.byteOffset;
    if (range.vertexCount != 0) {
        std::memcpy(vertices, range.mesh->getVertices() + static_cast<size_t>(range.vertexStart) * bytesPerVertex,
                    static_cast<size_t>(range.vertexCount) * bytesPerVertex);
    }
    // Positions are moved in the buffer's copy, so the mesh in the render data list keeps its own
    // coordinates.
    if (world != nullptr) {
        transformPositions(vertices, range.vertexCount, bytesPerVertex, *world);
    }
    const SharedBlock& source = range.mesh->indexBlock();
    uint16_t* indices = buffer->getIndexData() + offsets.indexOffset;
    // Unsigned wrap still gives the right 16-bit index when the destination offset is below the
    // source start. With vertexOffset 100 and vertexStart 40, rebase is 60 and source index 45
    // becomes 105. With vertexOffset 10 and vertexStart 40, index 45 becomes 15.
    const uint32_t rebase = offsets.vertexOffset - range.vertexStart;
    for (uint32_t i = 0; i < range.indexCount; ++i) {
        const uint32_t vertex = source.load<uint16_t>((static_cast<size_t>(range.indexStart) + i) * 2);
        indices[i] = static_cast<uint16_t>(vertex + rebase);
    }
}

void Assembler::fillBuffers(NodeProxy* node, ModelBatcher* batcher, size_t index) {
    if (_renderDataList == nullptr || _vertexFormat == nullptr) {
        return;
    }
    Range range;
    if (!resolve(index, _bytesPerVertex, &range)) {
        return;
    }
    // The world matrix is read only when it will be applied; otherwise null tells copyRange to
    // leave the positions as they are.
    const bool transform = !_useModel && !_ignoreWorldMatrix;
    copyRange(batcher, _vertexFormat, _bytesPerVertex, range, transform ? &node->getWorldMatrix() : nullptr);
}

// Writes the opacity into the alpha byte of every whole vertex of the record's mesh, not only of
// the record's range, then clears the opacity bit. An index with no record uses the index itself
// as the mesh index.
void Assembler::updateOpacity(size_t index, uint8_t opacity) {
    if (_colorElement == nullptr || _renderDataList == nullptr || _vertexFormat == nullptr) {
        return;
    }
    const IARenderData* record = index < _iaData.size() ? &_iaData[index] : nullptr;
    const size_t meshIndex = record != nullptr && record->meshIndex >= 0 ? static_cast<size_t>(record->meshIndex) : index;
    RenderData* mesh = _renderDataList->getRenderData(meshIndex);
    if (mesh == nullptr || _bytesPerVertex == 0) {
        return;
    }
    bool premultiplied = false;
    // A first pass whose blend source factor is GL_ONE is taken as premultiplied alpha, so the
    // colour bytes are scaled as well as the alpha being set.
    if (record != nullptr && record->effect != nullptr && !record->effect->getPasses().empty()) {
        premultiplied = record->effect->getPasses()[0]->getState(Pass::BLEND_SRC) == GL_ONE;
    }
    const SharedBlock& vertices = mesh->vertexBlock();
    // Whole vertices only; because _alphaOffset lies inside the vertex, every write stays inside
    // the block.
    const size_t count = vertices.byteLength() / _bytesPerVertex;
    // Example: opacity 128 gives a factor of about 0.502, so a colour byte of 200 becomes 100
    // after truncation.
    const float factor = static_cast<float>(opacity / 255.0);
    for (size_t i = 0; i < count; ++i) {
        const size_t alpha = i * _bytesPerVertex + _alphaOffset;
        if (premultiplied) {
            // The three bytes before the alpha are the colour's other components.
            for (size_t c = alpha - 3; c < alpha; ++c) {
                vertices.store<uint8_t>(c, static_cast<uint8_t>(factor * vertices.load<uint8_t>(c)));
            }
        }
        vertices.store<uint8_t>(alpha, opacity);
    }
    disableDirty(OPACITY_DIRTY);
}

} // namespace renderer
} // namespace keel
