// The skeleton renderer's frame: slots to vertices, indices and draw batches.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine-support/DrawnAttachment.h"
#include "editor-support/spine-support/MeshWriting.h"
#include "editor-support/spine-support/RealTimeAttachUtil.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine-support/VertexEffectDelegate.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/VertexEffect.h"
#include "math/Mat4.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"

namespace spine {

using keel::middleware::IOBuffer;
using keel::middleware::MeshBuffer;

namespace {

// Marks that no batch is open (indexStart) and that no texture was drawn yet (preTexture), so
// closeBatch does nothing before the first flush.
constexpr uint32_t kNoBatch = 0xFFFFFFFFu;
// No buffer pair yet: the first drawn attachment's pair never equals it, so that attachment always
// opens a batch.
constexpr size_t kNoPair = static_cast<size_t>(-1);

} // namespace

// One render's state.
struct SkeletonRenderer::Frame {
    keel::renderer::CustomAssembler* assembler = nullptr;
    MeshBuffer* mesh = nullptr;
    const keel::Mat4* world = nullptr;
    VertexEffect* effect = nullptr;
    // Bytes per vertex: 5 floats (x, y, u, v, packed colour) make 20 bytes; with tint a packed
    // dark colour makes 6 floats and 24 bytes. stride is the same record counted in floats.
    size_t vertexBytes = 20;
    size_t stride = 5;
    // Measured in 16-bit indices, not bytes, from the start of the current index buffer.
    uint32_t indexStart = kNoBatch;
    // The material slot the next batch takes; the open batch uses materialIndex - 1.
    size_t materialIndex = 0;
    // Indices added to the open batch so far; flush resets it to 0.
    int32_t indexCount = 0;
    uint32_t preTexture = kNoBatch;
    int32_t preBlendMode = -1;
    size_t batchPair = kNoPair;
    // True when no slot range is set. Otherwise it starts false, and only reaching the start slot
    // turns it on.
    bool inRange = true;
    bool debugOverflow = false;
};

namespace {

// Whether the debug array holds `count` more floats; marks the frame's
// debug data as too large when not.
bool debugRoom(keel::middleware::IOTypedArray* buffer, size_t count, bool* overflow) {
    // With no array, or one of zero capacity, nothing is written and no overflow is flagged.
    if (buffer == nullptr || buffer->getCapacity() == 0) {
        return false;
    }
    // count is in floats of 4 bytes each: a region record of 10 floats needs 40 free bytes.
    if (buffer->getCurPos() + count * 4 > buffer->getCapacity()) {
        *overflow = true;
        return false;
    }
    return true;
}

} // namespace

void SkeletonRenderer::render(float) {
    // Without an assembler nothing else runs. The debug array is then neither rewound nor
    // terminated, and attached nodes are not synced.
    keel::renderer::CustomAssembler* assembler = BatchMaterials::startFrame(_nodeProxy, _effect, _batch);
    if (assembler == nullptr) {
        return;
    }
    keel::middleware::MiddlewareManager* manager = keel::middleware::MiddlewareManager::getInstance();
    if (_skeleton == nullptr || !manager->isRendering()) {
        return;
    }
    // Only the node colour's alpha is refreshed each frame, from 0..255 to 0..1 (e.g. 128 gives
    // about 0.502). Its rgb come from setColor.
    _nodeColor.a = _nodeProxy->getRealOpacity() / 255.0f;
    if (_clipper == nullptr) {
        _clipper = new (__FILE__, __LINE__) SkeletonClipping();
    }

    // The debug array is rewound every frame, so it never holds stale data.
    if ((_debugSlots || _debugBones || _debugMesh) && _debugBuffer == nullptr) {
        // Made once, when any debug flag is on. It stays after the flags go off and is still
        // rewound and terminated every frame.
        _debugBuffer = new keel::middleware::IOTypedArray(se::Object::TypedArrayType::FLOAT32, kMaxDebugBufferBytes);
    }
    if (_debugBuffer != nullptr) {
        _debugBuffer->reset();
    }

    Frame frame;
    frame.assembler = assembler;
    // The buffer pair set is picked by the vertex size in floats, so tinted and plain vertices
    // never share a buffer.
    frame.mesh = manager->getMeshBuffer(_useTint ? 6 : 5);
    frame.vertexBytes = _useTint ? 24 : 20;
    frame.stride = _useTint ? 6 : 5;
    frame.world = &_nodeProxy->getWorldMatrix();
    frame.inRange = _startSlotIndex == -1 && _endSlotIndex == -1;

    // A fully transparent skeleton draws nothing, but the debug terminator and the attached-node
    // sync below still run.
    if (_skeleton->getColor().a != 0) {
        if (_effectDelegate != nullptr && _effectDelegate->getVertexEffect() != nullptr) {
            frame.effect = _effectDelegate->getVertexEffect();
            frame.effect->begin(*_skeleton);
        }
        Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
        const size_t slotCount = drawOrder.size();
        for (size_t i = 0; i < slotCount; ++i) {
            // The slots ahead, then their bones and attachments: skeletons
            // rarely stay in the cache from one frame to the next.
            if (i + 2 < slotCount) {
                __builtin_prefetch(drawOrder[i + 2]);
            }
            if (i + 1 < slotCount) {
                Slot* next = drawOrder[i + 1];
                __builtin_prefetch(&next->getBone());
                __builtin_prefetch(next->getAttachment());
            }
            drawSlot(frame, *drawOrder[i]);
        }
        // Closes any clipping attachment still open when the draw order ends.
        _clipper->clipEnd();
        if (frame.effect != nullptr) {
            frame.effect->end();
        }
        // Records the last batch's index range; earlier batches were closed by flush.
        closeBatch(frame);
        // Bones take 2 header floats plus 4 per bone (start and end point).
        if (_debugBones && debugRoom(_debugBuffer, 2 + _skeleton->getBones().size() * 4, &frame.debugOverflow)) {
            writeDebugBones();
        }
    }
    if (_debugBuffer != nullptr) {
        // On overflow the whole frame's debug data is dropped, not just what did not fit.
        if (frame.debugOverflow) {
            _debugBuffer->reset();
            keel::log("Spine debug data is too large, debug buffer has no space to put in it!!!!!!!!!!");
            keel::log("You can adjust MAX_DEBUG_BUFFER_SIZE macro");
        }
        // A 0 kind ends the records, so an empty or dropped frame holds only this float.
        _debugBuffer->writeFloat32(0);
    }
    if (auto* attachUtil = dynamic_cast<RealTimeAttachUtil*>(_attachUtil)) {
        attachUtil->syncAttachedNode(_nodeProxy, _skeleton);
    }
}

void SkeletonRenderer::drawSlot(Frame& frame, Slot& slot) {
    // An inactive bone's slot is skipped before the range test. An inactive start or end slot
    // therefore neither opens nor closes the range, and no clipEnd is called for it.
    if (!slot.getBone().isActive()) {
        return;
    }
    const int32_t slotIndex = slot.getData().getIndex();
    if (_startSlotIndex >= 0 && _startSlotIndex == slotIndex) {
        frame.inRange = true;
    }
    if (!frame.inRange) {
        // Skipped slots still pass clipEnd, so a clipping attachment that ends at one of them
        // closes.
        _clipper->clipEnd(slot);
        return;
    }
    // The end slot itself is drawn and closes the range.
    frame.inRange = _endSlotIndex < 0 || _endSlotIndex != slotIndex;

    DrawnAttachment drawn;
    // Nothing to draw: the slot ends here without a clipEnd call of its own.
    if (!DrawnAttachment::of(slot, *_clipper, drawn)) {
        return;
    }
    const Color* attachmentColor = drawn.color;
    RegionAttachment* region = drawn.region;
    MeshAttachment* mesh = drawn.mesh;

    // Colours on the 0..255 scale, decided before anything is reserved.
    const Color& skeletonColor = _skeleton->getColor();
    const Color& slotColor = slot.getColor();
    // Alphas multiply, then are scaled: 1 × 0.5 × 1 × 0.5 × 255 gives 63.75.
    const float alpha =
        clamp255(skeletonColor.a * slotColor.a * attachmentColor->a * _nodeColor.a * 255);
    if (alpha == 0) {
        _clipper->clipEnd(slot);
        return;
    }
    // Premultiplied colours are scaled by the alpha instead of 255. A white slot at alpha 63.75
    // then gets light rgb of 63.75.
    const float multiplier = _premultipliedAlpha ? alpha : 255;
    const float baseR = multiplier * _nodeColor.r * skeletonColor.r * attachmentColor->r;
    const float baseG = multiplier * _nodeColor.g * skeletonColor.g * attachmentColor->g;
    const float baseB = multiplier * _nodeColor.b * skeletonColor.b * attachmentColor->b;
    const float lightR = clamp255(baseR * slotColor.r);
    const float lightG = clamp255(baseG * slotColor.g);
    const float lightB = clamp255(baseB * slotColor.b);
    float darkR = 0;
    float darkG = 0;
    float darkB = 0;
    const float darkA = _premultipliedAlpha ? 255 : 0;
    // Without a dark colour the dark tint stays black, and its alpha is still darkA.
    if (slot.hasDarkColor()) {
        const Color& dark = slot.getDarkColor();
        darkR = clamp255(baseR * dark.r);
        darkG = clamp255(baseG * dark.g);
        darkB = clamp255(baseB * dark.b);
    }

    // Every index must name a prepared vertex (checked as it is copied or
    // clipped).
    const Triangles& triangles = *drawn.prepared->_triangles;
    const size_t vertexCount = drawn.vertexCount;
    const uint16_t* indices = drawn.indices;
    size_t indexCount = drawn.indexCount;

    MeshBuffer& meshBuffer = *frame.mesh;
    IOBuffer& vb = meshBuffer.getVB();
    IOBuffer& ib = meshBuffer.getIB();
    const size_t vertexBytes = frame.vertexBytes;
    const size_t stride = frame.stride;
    const bool clipping = _clipper->isClipping();
    // While clipping, no index space is reserved yet, because the clipped count is unknown. The
    // vertex space still serves as scratch for the world positions. A failed reservation skips the
    // slot.
    if (!reserveMeshSpace(meshBuffer, vertexCount * vertexBytes, clipping ? 0 : indexCount * 2)) {
        _clipper->clipEnd(slot);
        return;
    }

    // Prepared texture coordinates, then the runtime's world positions.
    uint8_t* vertexOut = vb.getBuffer() + vb.getCurPos();
    if (_useTint) {
        for (size_t i = 0; i < vertexCount; ++i) {
            // The tint record keeps x, y at byte 0, u, v at 8, light at 16 and dark at 20. The
            // prepared 20-byte records do not fit this layout, so only their 8 bytes of u, v are
            // copied.
            std::memcpy(vertexOut + i * 24 + 8, &triangles.verts[i].u, 8);
        }
    } else {
        std::memcpy(vertexOut, triangles.verts, vertexCount * 20);
    }
    auto* positions = reinterpret_cast<float*>(vertexOut);
    if (region != nullptr) {
        // Positions are written every stride floats, over the copied ones. A mesh writes
        // vertexCount × 2 floats.
        region->computeWorldVertices(slot.getBone(), positions, 0, stride);
    } else {
        mesh->computeWorldVertices(slot, 0, vertexCount * 2, positions, 0, stride);
    }

    // Indices relative to the pair's first vertex.
    const auto base = static_cast<uint16_t>(vb.getCurPos() / vertexBytes);
    if (clipping) {
        // While clipping, the indices are only checked here; they are copied after clipping.
        if (largestIndex(indices, indexCount) >= vertexCount) {
            _clipper->clipEnd(slot);
            return;
        }
    } else if (copyIndices(indices, indexCount, base, reinterpret_cast<uint16_t*>(ib.getBuffer() + ib.getCurPos())) >=
               vertexCount) {
        _clipper->clipEnd(slot);
        return;
    }

    // Each record is kind, float count, then x, y pairs in positions before clipping and before
    // the batch transform. A region gives its 4 corners; a mesh gives one point per index, so
    // shared vertices repeat.
    if (_debugBuffer != nullptr) {
        if (region != nullptr && _debugSlots && debugRoom(_debugBuffer, 10, &frame.debugOverflow)) {
            _debugBuffer->writeFloat32(kDebugRegion);
            _debugBuffer->writeFloat32(8);
            for (size_t i = 0; i < 4; ++i) {
                _debugBuffer->writeFloat32(positions[i * stride]);
                _debugBuffer->writeFloat32(positions[i * stride + 1]);
            }
        } else if (mesh != nullptr && _debugMesh &&
                   debugRoom(_debugBuffer, 2 + indexCount * 2, &frame.debugOverflow)) {
            _debugBuffer->writeFloat32(kDebugMesh);
            _debugBuffer->writeFloat32(static_cast<float>(indexCount * 2));
            for (size_t i = 0; i < indexCount; ++i) {
                _debugBuffer->writeFloat32(positions[indices[i] * stride]);
                _debugBuffer->writeFloat32(positions[indices[i] * stride + 1]);
            }
        }
    }

    size_t drawnVertices = vertexCount;
    if (clipping) {
        // A false result ends the slot here, without the clipEnd the other exits make.
        if (!clipSlotTriangles(*_clipper, slot, positions, stride, indices, indexCount, &drawnVertices)) {
            return;
        }
        // Reserved again at the clipped size. The pointer is re-read because the reservation can
        // change the buffer or the pair.
        if (!reserveMeshSpace(meshBuffer, drawnVertices * vertexBytes, indexCount * 2)) {
            _clipper->clipEnd(slot);
            return;
        }
        vertexOut = vb.getBuffer() + vb.getCurPos();
        writeClippedVertices(_clipper->getClippedVertices(), _clipper->getClippedUVs(), vertexOut, vertexBytes);
        // Base recomputed from the current position for the clipped vertices.
        copyIndices(indices, indexCount, static_cast<uint16_t>(vb.getCurPos() / vertexBytes),
                    reinterpret_cast<uint16_t*>(ib.getBuffer() + ib.getCurPos()));
    }

    // Without a vertex effect, one packed colour serves every vertex.
    if (frame.effect == nullptr) {
        const uint32_t light = packColor(lightR, lightG, lightB, alpha);
        if (_useTint) {
            const uint32_t dark = packColor(darkR, darkG, darkB, darkA);
            for (size_t i = 0; i < drawnVertices; ++i) {
                std::memcpy(vertexOut + i * 24 + 16, &light, 4);
                std::memcpy(vertexOut + i * 24 + 20, &dark, 4);
            }
        } else {
            for (size_t i = 0; i < drawnVertices; ++i) {
                std::memcpy(vertexOut + i * 20 + 16, &light, 4);
            }
        }
    } else {
        // The effect works on 0..1 colours. Each vertex starts from fresh copies, so one vertex's
        // changes never leak into the next.
        const Color lightColor(lightR / 255, lightG / 255, lightB / 255, alpha / 255);
        const Color darkColor = _useTint ? Color(darkR / 255, darkG / 255, darkB / 255, 0) : Color();
        for (size_t i = 0; i < drawnVertices; ++i) {
            auto* record = reinterpret_cast<float*>(vertexOut + i * vertexBytes);
            Color light(lightColor);
            Color dark(darkColor);
            // record[0..3] are x, y, u, v in both layouts. The effect moves positions before any
            // batch transform.
            frame.effect->transform(record[0], record[1], record[2], record[3], light, dark);
            const uint32_t lightWord =
                packColor(clamp255(light.r * 255), clamp255(light.g * 255), clamp255(light.b * 255),
                          clamp255(light.a * 255));
            std::memcpy(vertexOut + i * vertexBytes + 16, &lightWord, 4);
            if (_useTint) {
                const uint32_t darkWord =
                    packColor(clamp255(dark.r * 255), clamp255(dark.g * 255), clamp255(dark.b * 255), darkA);
                std::memcpy(vertexOut + i * vertexBytes + 20, &darkWord, 4);
            }
        }
    }

    // A new batch for another texture or blend mode, or after the mesh
    // buffer moved to a new pair (also while an earlier slot was skipped).
    const uint32_t textureId = BatchMaterials::textureIdOf(drawn.native);
    const int32_t blendMode = BatchMaterials::drawnBlendMode(slot.getData().getBlendMode());
    // The first drawn attachment always flushes, since preTexture and batchPair start at their
    // no-batch values.
    if (textureId != frame.preTexture || blendMode != frame.preBlendMode ||
        meshBuffer.getBufferPos() != frame.batchPair) {
        flush(frame, drawn.native, textureId, blendMode);
    }

    if (_batch) {
        // Done after flush and after the debug records, which therefore stay in node space.
        transformPositions(vertexOut, drawnVertices, vertexBytes, frame.world->m);
    }

    // Moving the buffers commits the slot. Data written before an earlier exit stays uncommitted
    // and is overwritten by the next slot.
    vb.move(drawnVertices * vertexBytes);
    ib.move(indexCount * 2);
    frame.indexCount += static_cast<int32_t>(indexCount);
    _clipper->clipEnd(slot);
}

void SkeletonRenderer::closeBatch(Frame& frame) {
    if (frame.indexStart != kNoBatch) {
        // Closes the batch in the slot before materialIndex, starting at indexStart, with the
        // indices counted since the flush.
        frame.assembler->updateIARange(frame.materialIndex - 1, static_cast<int32_t>(frame.indexStart),
                                       frame.indexCount);
    }
}

void SkeletonRenderer::flush(Frame& frame, keel::renderer::Texture2D* texture, uint32_t textureId,
                             int32_t blendMode) {
    // The previous batch is closed before its counters are replaced.
    closeBatch(frame);
    const size_t index = frame.materialIndex;
    _materials.setUp(*frame.assembler, index, _effect, texture, blendMode, _useTint, _batch, _premultipliedAlpha);
    MeshBuffer& mesh = *frame.mesh;
    // A byte position halves to an index position for 16-bit indices: 600 bytes give index 300.
    frame.indexStart = static_cast<uint32_t>(mesh.getIB().getCurPos() / 2);
    // The batch is bound to the current pair's buffers, so a batch opened after a pair change
    // draws from the new pair.
    frame.assembler->updateIABuffer(index, mesh.getVertexBuffer(), mesh.getIndexBuffer());
    frame.preBlendMode = blendMode;
    frame.preTexture = textureId;
    frame.batchPair = mesh.getBufferPos();
    frame.indexCount = 0;
    frame.materialIndex = index + 1;
}

void SkeletonRenderer::writeDebugBones() {
    Vector<Bone*>& bones = _skeleton->getBones();
    _debugBuffer->writeFloat32(kDebugBones);
    _debugBuffer->writeFloat32(static_cast<float>(bones.size() * 4));
    for (Bone* bone : bones) {
        const float length = bone->getData().getLength();
        const float x = bone->getWorldX();
        const float y = bone->getWorldY();
        _debugBuffer->writeFloat32(x);
        _debugBuffer->writeFloat32(y);
        // The end point lies length along the bone's world x axis (a, c): length 10, a = 1, c = 0
        // at (5, 5) gives (15, 5). Room was checked by render.
        _debugBuffer->writeFloat32(length * bone->getA() + x);
        _debugBuffer->writeFloat32(length * bone->getC() + y);
    }
}

} // namespace spine
