#pragma once

// Internal to the binary reader: one read of one buffer.

#include "editor-support/spine/BinaryInput.h"
#include "editor-support/spine/LinkedMesh.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <cstddef>

namespace spine {

class Attachment;
class AttachmentLoader;
class Color;
class CurveTimeline;
class SkeletonData;
class Skin;
class Timeline;
class VertexAttachment;

class SkeletonBinaryReader {
public:
    SkeletonBinaryReader(AttachmentLoader& loader, float scale, const unsigned char* data, size_t length)
        : _loader(loader), _scale(scale), _input(data, length), _budget(length) {}

    SkeletonData* read();
    const String& error() const { return _error; }

private:
    bool readHeader();
    bool readBones();
    bool readSlots();
    bool readIkConstraints();
    bool readTransformConstraints();
    bool readPathConstraints();
    bool readConstraintBones(Vector<class BoneData*>& bones);
    // What every constraint starts with: name, order, skin flag and bones.
    // The new data joins list; null when the data ran out.
    template <typename T>
    T* readConstraintData(Vector<T*>& list);
    bool readSkin(bool defaultSkin);
    bool readSlotEntries(Skin& skin, size_t entryCount);
    Attachment* readAttachment(Skin& skin, size_t slotIndex, const String& key);
    bool readVertices(VertexAttachment& attachment, size_t vertexCount);
    bool readShorts(Vector<unsigned short>& out, size_t limit);
    bool readEvents();

    // Animations (SkeletonBinaryAnimation.cpp).
    bool readAnimation(const String& name);
    bool readSlotTimelines(Vector<Timeline*>& timelines, float& duration);
    bool readBoneTimelines(Vector<Timeline*>& timelines, float& duration);
    bool readConstraintTimelines(Vector<Timeline*>& timelines, float& duration);
    bool readPathTimelines(Vector<Timeline*>& timelines, float& duration);
    bool readDeformTimelines(Vector<Timeline*>& timelines, float& duration);
    bool readDrawOrderTimeline(Vector<Timeline*>& timelines, float& duration);
    bool readEventTimeline(Vector<Timeline*>& timelines, float& duration);
    // Timelines grouped by owner (slot, bone or path constraint): each group
    // an owner index below ownerCount, then its timelines, each a type and a
    // frame count. readTimeline(owner, type, frameCount) reads one that has
    // keys.
    template <typename ReadTimeline>
    bool readTimelineGroups(size_t ownerCount, const char* ownerOutOfRange, ReadTimeline readTimeline);
    // The curve after a key that is not the last.
    bool readCurve(CurveTimeline& timeline, size_t frame);
    // frameCount keys of a curve timeline: readKey(frame) reads one key's
    // values, then comes its curve. The animation lasts to the last key.
    template <typename T, typename ReadKey>
    bool readCurveKeys(T& timeline, int frameCount, float& duration, ReadKey readKey);

    // A string-table reference; false for an index past the table.
    bool readRef(String& out);
    void readColor(Color& color);
    bool fail(const char* message, const char* detail = nullptr);
    // False with a truncation error when a read ran out of data.
    bool intact();

    AttachmentLoader& _loader;
    float _scale;
    BinaryInput _input;
    String _error;
    SkeletonData* _data = nullptr;
    Vector<String> _strings;
    Vector<LinkedMesh> _linkedMeshes;
    ReadBudget _budget;
    bool _nonessential = false;
};

} // namespace spine
