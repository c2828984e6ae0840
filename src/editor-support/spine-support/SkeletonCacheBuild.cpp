// The skeleton cache's frames: the posed skeleton's bones, vertices,
// indices, colour ranges and draw segments.

#include <cstring>
#include <initializer_list>
#include <utility>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/AttachmentVertices.h"
#include "editor-support/spine-support/BatchMaterials.h"
#include "editor-support/spine-support/DrawnAttachment.h"
#include "editor-support/spine-support/MeshWriting.h"
#include "editor-support/spine-support/SkeletonCache.h"
#include "editor-support/spine/Bone.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/Skeleton.h"
#include "editor-support/spine/SkeletonClipping.h"
#include "editor-support/spine/Slot.h"
#include "editor-support/spine/SlotData.h"
#include "renderer/gfx/Texture.h"

namespace spine {

using keel::middleware::IOBuffer;

namespace {

// Marks that no texture has been seen yet, so the first drawn slot always compares as a texture
// change.
constexpr uint32_t kNoTexture = 0xFFFFFFFFu;

} // namespace

// One frame's build state.
struct SkeletonCache::Build {
    FrameData* frame = nullptr;
    // -1 lies below the 0..255 scale of slot colours, so the first drawn slot always starts a
    // colour range.
    Rgba preColor{-1, -1, -1, -1};
    Rgba preDark{-1, -1, -1, -1};
    uint32_t preTexture = kNoTexture;
    int32_t preBlendMode = -1;
    SegmentData* segment = nullptr; // the open one
    // Vertex and index counts of the open segment, used to rebase indices and to keep within the
    // 16-bit limits.
    size_t segmentVertices = 0;
    size_t segmentIndices = 0;
};

void SkeletonCache::renderAnimationFrame(FrameData& frame) {
    // Every list and buffer is emptied first, so a frame without a skeleton ends up empty and no
    // longer stale.
    frame._stale = false;
    frame._bones.clear();
    frame._colors.clear();
    frame._segments.clear();
    frame._vb.reset();
    frame._ib.reset();
    if (_skeleton == nullptr) {
        return;
    }

    // Bones even when nothing shows: attached nodes follow them.
    Vector<Bone*>& bones = _skeleton->getBones();
    // One transform per bone, in skeleton order, which attached nodes index into.
    frame._bones.resize(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const Bone& bone = *bones[i];
        BoneTransform& transform = frame._bones[i];
        transform.a = bone.getA();
        transform.b = bone.getB();
        transform.c = bone.getC();
        transform.d = bone.getD();
        transform.x = bone.getWorldX();
        transform.y = bone.getWorldY();
    }
    // A fully transparent skeleton records bones but no geometry or colours.
    if (_skeleton->getColor().a == 0) {
        return;
    }
    if (_clipper == nullptr) {
        // The clipper is made on first use and reused for every frame.
        _clipper = new (__FILE__, __LINE__) SkeletonClipping();
    }

    // The scratch buffers are reused from frame to frame; only their used bytes are copied into
    // the frame below.
    _scratchVB.reset();
    _scratchIB.reset();
    Build build;
    build.frame = &frame;
    Vector<Slot*>& drawOrder = _skeleton->getDrawOrder();
    for (size_t i = 0; i < drawOrder.size(); ++i) {
        // Draw order fixes the order of segments and colour ranges, and so the order in which
        // batches draw.
        cacheSlot(build, *drawOrder[i]);
    }
    // Ends any clipping still open after the last slot.
    _clipper->clipEnd();
    // The last segment is still open, so its counts are written here, just as when a new segment
    // opens.
    if (build.segment != nullptr) {
        build.segment->indexCount = static_cast<int32_t>(build.segmentIndices);
        build.segment->vertexFloatCount = static_cast<int32_t>(build.segmentVertices * kVertexFloats);
    }
    if (!frame._colors.empty()) {
        // Each range's vertexFloatOffset finally marks its end. The last range's end is set here;
        // cacheSlot sets the earlier ones when the next range starts.
        frame._colors.back().vertexFloatOffset = static_cast<int32_t>(_scratchVB.getCurPos() / 4);
    }

    // Kept at their exact sizes: a cache holds thousands of frames.
    frame._colors.shrink_to_fit();
    frame._segments.shrink_to_fit();
    for (auto copy : {std::make_pair(&_scratchVB, &frame._vb), std::make_pair(&_scratchIB, &frame._ib)}) {
        const size_t bytes = copy.first->getCurPos();
        IOBuffer& target = *copy.second;
        target.resize(bytes, false);
        // Bytes are copied only when the target actually holds that many.
        if (bytes != 0 && target.getCapacity() >= bytes) {
            std::memcpy(target.getBuffer(), copy.first->getBuffer(), bytes);
            target.move(bytes);
        }
    }
}

void SkeletonCache::cacheSlot(Build& build, Slot& slot) {
    // Slots on inactive bones draw nothing and record nothing.
    if (!slot.getBone().isActive()) {
        return;
    }
    DrawnAttachment drawn;
    if (!DrawnAttachment::of(slot, *_clipper, drawn)) {
        return;
    }
    const Color* attachmentColor = drawn.color;

    // Colours on the 0..255 scale, without node colour or premultiplication.
    const Color& skeletonColor = _skeleton->getColor();
    const Color& slotColor = slot.getColor();
    // Example: skeleton alpha 1, slot alpha 0.5 and attachment alpha 0.5 give 0.25 × 255 = 63.75
    // before clamp255.
    const float alpha = clamp255(skeletonColor.a * slotColor.a * attachmentColor->a * 255);
    if (alpha == 0) {
        // An invisible slot still ends its clipping.
        _clipper->clipEnd(slot);
        return;
    }
    const float baseR = skeletonColor.r * attachmentColor->r * 255;
    const float baseG = skeletonColor.g * attachmentColor->g * 255;
    const float baseB = skeletonColor.b * attachmentColor->b * 255;
    // The light colour applies the slot colour to the skeleton and attachment base. The dark
    // colour applies the slot's dark colour to the same base, with alpha 0.
    const Rgba light{clamp255(baseR * slotColor.r), clamp255(baseG * slotColor.g), clamp255(baseB * slotColor.b),
                     alpha};
    Rgba dark;
    if (slot.hasDarkColor()) {
        const Color& slotDark = slot.getDarkColor();
        dark = Rgba{clamp255(baseR * slotDark.r), clamp255(baseG * slotDark.g), clamp255(baseB * slotDark.b), 0};
    }

    const Triangles& triangles = *drawn.prepared->_triangles;
    const size_t vertexCount = drawn.vertexCount;
    const uint16_t* indices = drawn.indices;
    size_t indexCount = drawn.indexCount;
    // Every index must name a prepared vertex.
    if (largestIndex(indices, indexCount) >= vertexCount) {
        _clipper->clipEnd(slot);
        return;
    }

    // Prepared texture coordinates, then the runtime's world positions.
    _scratchVB.checkSpace(vertexCount * kVertexBytes, true);
    // checkSpace may fail to grow the buffer; this test then drops the slot.
    if (_scratchVB.getCurPos() + vertexCount * kVertexBytes > _scratchVB.getCapacity()) {
        _clipper->clipEnd(slot);
        return;
    }
    uint8_t* vertexOut = _scratchVB.getBuffer() + _scratchVB.getCurPos();
    for (size_t i = 0; i < vertexCount; ++i) {
        // The uv pair goes to bytes 8 to 15 of each vertex; computeWorldVertices fills bytes 0 to
        // 7 at a stride of kVertexFloats.
        std::memcpy(vertexOut + i * kVertexBytes + 8, &triangles.verts[i].u, 8);
    }
    auto* positions = reinterpret_cast<float*>(vertexOut);
    if (drawn.region != nullptr) {
        drawn.region->computeWorldVertices(slot.getBone(), positions, 0, kVertexFloats);
    } else {
        // A mesh's world vertices are vertexCount × 2 floats, one x, y pair per vertex.
        drawn.mesh->computeWorldVertices(slot, 0, vertexCount * 2, positions, 0, kVertexFloats);
    }

    size_t drawnVertices = vertexCount;
    if (_clipper->isClipping()) {
        // The clipped vertices are written from the same start position, and drawnVertices becomes
        // their count.
        if (!clipSlotTriangles(*_clipper, slot, positions, kVertexFloats, indices, indexCount, &drawnVertices)) {
            return;
        }
        _scratchVB.checkSpace(drawnVertices * kVertexBytes, true);
        if (_scratchVB.getCurPos() + drawnVertices * kVertexBytes > _scratchVB.getCapacity()) {
            _clipper->clipEnd(slot);
            return;
        }
        vertexOut = _scratchVB.getBuffer() + _scratchVB.getCurPos();
        writeClippedVertices(_clipper->getClippedVertices(), _clipper->getClippedUVs(), vertexOut, kVertexBytes);
    }
    // More than 16-bit indices reach, or more than one buffer pair holds:
    // it can never be drawn.
    _scratchIB.checkSpace(indexCount * 2, true);
    if (drawnVertices > kMaxSegmentVertices || indexCount > kMaxSegmentIndices ||
        _scratchIB.getCurPos() + indexCount * 2 > _scratchIB.getCapacity()) {
        _clipper->clipEnd(slot);
        return;
    }

    // Cached words hold the slot colour alone, not premultiplied; drawFrame applies the node
    // colour and premultiplication at draw time.
    const uint32_t lightWord = packColor(light.r, light.g, light.b, light.a);
    const uint32_t darkWord = packColor(dark.r, dark.g, dark.b, 0);
    for (size_t i = 0; i < drawnVertices; ++i) {
        std::memcpy(vertexOut + i * kVertexBytes + 16, &lightWord, 4);
        std::memcpy(vertexOut + i * kVertexBytes + 20, &darkWord, 4);
    }
    FrameData& frame = *build.frame;
    // A range opens only on a colour change. Example: two slots of 4 vertices with equal colours
    // share one range, and a third slot with another light colour closes it at 8 × kVertexFloats
    // floats.
    if (light != build.preColor || dark != build.preDark) {
        build.preColor = light;
        build.preDark = dark;
        const auto offset = static_cast<int32_t>(_scratchVB.getCurPos() / 4);
        if (!frame._colors.empty()) {
            frame._colors.back().vertexFloatOffset = offset;
        }
        ColorData* color = frame.buildColorData(frame._colors.size());
        color->finalColor = light;
        color->darkColor = dark;
        color->vertexFloatOffset = offset;
    }

    // The open segment goes on while texture and blend mode stay and its
    // vertices stay within 16-bit indices.
    const uint32_t textureId = BatchMaterials::textureIdOf(drawn.native);
    const int32_t blendMode = BatchMaterials::drawnBlendMode(slot.getData().getBlendMode());
    if (build.segment == nullptr || textureId != build.preTexture || blendMode != build.preBlendMode ||
        build.segmentVertices + drawnVertices > kMaxSegmentVertices ||
        build.segmentIndices + indexCount > kMaxSegmentIndices) {
        if (build.segment != nullptr) {
            build.segment->indexCount = static_cast<int32_t>(build.segmentIndices);
            build.segment->vertexFloatCount = static_cast<int32_t>(build.segmentVertices * kVertexFloats);
        }
        build.segment = frame.buildSegmentData(frame._segments.size());
        build.segment->setTexture(drawn.texture);
        build.segment->blendMode = blendMode;
        build.segmentVertices = 0;
        build.segmentIndices = 0;
        build.preBlendMode = blendMode;
        build.preTexture = textureId;
    }
    // Indices are rebased within the segment. Example: if the segment already holds 8 vertices,
    // slot indices 0, 1, 2 become 8, 9, 10.
    copyIndices(indices, indexCount, static_cast<uint16_t>(build.segmentVertices),
                reinterpret_cast<uint16_t*>(_scratchIB.getBuffer() + _scratchIB.getCurPos()));
    _scratchVB.move(drawnVertices * kVertexBytes);
    _scratchIB.move(indexCount * 2);
    build.segmentVertices += drawnVertices;
    build.segmentIndices += indexCount;
    // A recorded slot ends its clipping as well, just as the early returns do.
    _clipper->clipEnd(slot);
}

} // namespace spine
