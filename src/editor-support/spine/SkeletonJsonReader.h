#pragma once

// Internal to the JSON reader: one read of one document.

#include "editor-support/spine/LinkedMesh.h"
#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"

#include <rapidjson/document.h>

#include <cstddef>

namespace spine {

class Animation;
class AttachmentLoader;
class Attachment;
class CurveTimeline;
class SkeletonData;
class Skin;
class Timeline;
class VertexAttachment;

// RapidJSON's memory, taken through the extension like the rest.
class JsonAllocator {
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size);
    void* Realloc(void* original, size_t originalSize, size_t newSize);
    static void Free(void* ptr);
};

typedef rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<JsonAllocator>, JsonAllocator>
    JsonDocument;
typedef rapidjson::GenericValue<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<JsonAllocator>> JsonValue;

class SkeletonJsonReader {
public:
    SkeletonJsonReader(AttachmentLoader& loader, float scale) : _loader(loader), _scale(scale) {}

    SkeletonData* read(const char* json, size_t length);
    const String& error() const { return _error; }

private:
    bool readSkeleton(const JsonValue& root);
    bool readBones(const JsonValue& root);
    bool readSlots(const JsonValue& root);
    bool readIkConstraints(const JsonValue& root);
    bool readTransformConstraints(const JsonValue& root);
    bool readPathConstraints(const JsonValue& root);
    // What every constraint starts with: name, order, skin flag and bones.
    // The new data joins list; null after a failure, with noName or
    // boneNotFound as the error.
    template <typename T>
    T* readConstraintData(const JsonValue& map, Vector<T*>& list, const char* noName, const char* boneNotFound);
    bool readSkins(const JsonValue& root);
    bool readSkin(const JsonValue& map);
    Attachment* readAttachment(const JsonValue& map, Skin& skin, size_t slotIndex, const char* key);
    bool readVertices(const JsonValue& map, VertexAttachment& attachment, size_t verticesLength);
    bool readEvents(const JsonValue& root);
    bool readAnimations(const JsonValue& root);

    // Animations (SkeletonJsonAnimation.cpp).
    bool readAnimation(const JsonValue& map, const char* name);
    bool readSlotTimelines(const JsonValue& slots, Vector<Timeline*>& timelines, float& duration);
    bool readBoneTimelines(const JsonValue& bones, Vector<Timeline*>& timelines, float& duration);
    bool readConstraintTimelines(const JsonValue& map, Vector<Timeline*>& timelines, float& duration);
    bool readPathTimelines(const JsonValue& paths, Vector<Timeline*>& timelines, float& duration);
    bool readDeformTimelines(const JsonValue& deform, Vector<Timeline*>& timelines, float& duration);
    bool readDrawOrderTimeline(const JsonValue& keys, Vector<Timeline*>& timelines, float& duration);
    bool readEventTimeline(const JsonValue& keys, Vector<Timeline*>& timelines, float& duration);

    bool fail(const char* message, const char* detail = nullptr);

    AttachmentLoader& _loader;
    float _scale;
    String _error;
    SkeletonData* _data = nullptr;
    Vector<LinkedMesh> _linkedMeshes;
    ReadBudget _budget{0};
};

// Value helpers shared by the reader's files. A key of the wrong type reads
// as missing.
namespace json {
const JsonValue* member(const JsonValue& map, const char* key);
float getFloat(const JsonValue& map, const char* key, float defaultValue);
int getInt(const JsonValue& map, const char* key, int defaultValue);
bool getBool(const JsonValue& map, const char* key, bool defaultValue);
// Null when missing or not a string.
const char* getString(const JsonValue& map, const char* key, const char* defaultValue = nullptr);
float toFloat(const JsonValue& value);
// Colour channels from "RRGGBBAA" (or "RRGGBB" with hasAlpha false).
bool parseColor(const char* text, bool hasAlpha, float* rgba);
// The key's curve into frame of the timeline: "stepped", or c1 with c2..c4.
void readCurve(const JsonValue& key, CurveTimeline& timeline, size_t frame);
} // namespace json

} // namespace spine
