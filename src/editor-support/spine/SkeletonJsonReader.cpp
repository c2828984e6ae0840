/*
 * Parses a whole skeleton JSON document into a new SkeletonData with rapidjson, one section at a
 * time. The order is fixed so that each section only looks up names read earlier: bones, slots,
 * constraints, skins, linked meshes, events, then animations. The json helpers read typed members
 * with defaults, so an absent or wrong-typed member falls back to its default instead of failing.
 * Malformed structure calls fail(), which records _error and returns false up the && chain.
 * Attachments come from the AttachmentLoader, and a budget sized from the input length is charged
 * for the larger per-key allocations.
 */
#include "editor-support/spine/SkeletonJsonReader.h"

#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/CurveTimeline.h"
#include "editor-support/spine/EventData.h"
#include "editor-support/spine/Extension.h"
#include "editor-support/spine/IkConstraintData.h"
#include "editor-support/spine/MeshAttachment.h"
#include "editor-support/spine/PathAttachment.h"
#include "editor-support/spine/PathConstraintData.h"
#include "editor-support/spine/PointAttachment.h"
#include "editor-support/spine/RegionAttachment.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/Skin.h"
#include "editor-support/spine/SlotData.h"
#include "editor-support/spine/TransformConstraintData.h"

#include <rapidjson/error/en.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace spine {

// Routes rapidjson's memory through SpineExtension; a zero-byte request returns null without
// allocating.
void* JsonAllocator::Malloc(size_t size) { return size ? SpineExtension::alloc<char>(size, __FILE__, __LINE__) : nullptr; }

// Shrinking to zero frees the block and returns null, matching Malloc(0); the old size is not
// needed.
void* JsonAllocator::Realloc(void* original, size_t, size_t newSize) {
    if (newSize == 0) {
        Free(original);
        return nullptr;
    }
    return SpineExtension::realloc<char>(static_cast<char*>(original), newSize, __FILE__, __LINE__);
}

// Null pointers are ignored.
void JsonAllocator::Free(void* ptr) {
    if (ptr) SpineExtension::free(ptr, __FILE__, __LINE__);
}

namespace json {

// Returns null for a missing key or when map is not an object. Every getter below can therefore be
// handed any value, such as an array element, and will return its default.
const JsonValue* member(const JsonValue& map, const char* key) {
    if (!map.IsObject()) return nullptr;
    JsonValue::ConstMemberIterator it = map.FindMember(key);
    return it == map.MemberEnd() ? nullptr : &it->value;
}

// Narrows a JSON number to float. NaN stays NaN, and values beyond FLT_MAX become infinity of the
// same sign; for example 1e39 gives INFINITY.
float toFloat(const JsonValue& value) {
    double d = value.GetDouble();
    if (std::isnan(d)) return NAN;
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

// A present but non-numeric value, such as a string, gives the default.
float getFloat(const JsonValue& map, const char* key, float defaultValue) {
    const JsonValue* value = member(map, key);
    return value && value->IsNumber() ? toFloat(*value) : defaultValue;
}

int getInt(const JsonValue& map, const char* key, int defaultValue) {
    const JsonValue* value = member(map, key);
    if (!value || !value->IsNumber()) return defaultValue;
    // Examples of the path below: 3e10 gives 2147483647, -1e20 gives the smallest int, and -2.9
    // gives -2.
    if (value->IsInt()) return value->GetInt();
    double d = value->GetDouble();  // fractions truncate, the rest saturates
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

// Only real JSON booleans count; 1 or "true" give the default.
bool getBool(const JsonValue& map, const char* key, bool defaultValue) {
    const JsonValue* value = member(map, key);
    return value && value->IsBool() ? value->GetBool() : defaultValue;
}

// The returned pointer points into the document's value and lasts only as long as the document.
const char* getString(const JsonValue& map, const char* key, const char* defaultValue) {
    const JsonValue* value = member(map, key);
    return value && value->IsString() ? value->GetString() : defaultValue;
}

// Reads two hex digits per channel into rgba as 0..1: RGBA when hasAlpha, RGB otherwise, leaving
// rgba[3] untouched in that case. Characters past the needed digits are ignored. On a bad digit it
// returns false after writing any earlier channels. For example, "ff8000" without alpha gives 1,
// 128/255 and 0.
bool parseColor(const char* text, bool hasAlpha, float* rgba) {
    size_t channels = hasAlpha ? 4 : 3;
    if (!text || std::strlen(text) < channels * 2) return false;
    for (size_t i = 0; i < channels; ++i) {
        int value = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = text[i * 2 + k];
            int digit = c >= '0' && c <= '9' ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
            if (digit < 0) return false;
            value = value * 16 + digit;
        }
        rgba[i] = static_cast<float>(value) / 255.0f;
    }
    return true;
}

// A "stepped" string marks the frame as stepped. A number goes to setCurve together with c2, c3
// and c4, which default to 0, 1 and 1.
void readCurve(const JsonValue& key, CurveTimeline& timeline, size_t frame) {
    const JsonValue* curve = member(key, "curve");
    if (!curve) return;
    if (curve->IsString() && std::strcmp(curve->GetString(), "stepped") == 0) {
        timeline.setStepped(frame);
    } else if (curve->IsNumber()) {
        timeline.setCurve(frame, toFloat(*curve), getFloat(key, "c2", 0), getFloat(key, "c3", 1),
                          getFloat(key, "c4", 1));
    }
    // Anything else (a 3.7 array among them) is linear.
}

} // namespace json

using namespace json;

namespace {
// These typed lookups treat a member of the wrong type as absent, so optional sections of the
// wrong type are skipped rather than rejected.
const JsonValue* arrayMember(const JsonValue& map, const char* key) {
    const JsonValue* value = member(map, key);
    return value && value->IsArray() ? value : nullptr;
}

const JsonValue* objectMember(const JsonValue& map, const char* key) {
    const JsonValue* value = member(map, key);
    return value && value->IsObject() ? value : nullptr;
}

// Returns the word's position in words, which callers cast straight to an enum, so each table must
// list its words in enum order. For example, blend "screen" gives 3. Null text also gives the
// default.
int wordIndex(const char* word, const char* const* words, int count, int defaultValue) {
    if (!word) return defaultValue;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(word, words[i]) == 0) return i;
    return defaultValue;  // unknown words keep the default
}
} // namespace

// Always returns false so callers can write return fail(...). A detail, when given, follows a
// colon, as in "Slot bone not found: hip".
bool SkeletonJsonReader::fail(const char* message, const char* detail) {
    _error = message;
    if (detail) {
        _error.append(": ");
        _error.append(detail);
    }
    return false;
}

// && stops at the first failing section, and that section's message stays in _error.
SkeletonData* SkeletonJsonReader::read(const char* json, size_t length) {
    JsonDocument document;
    // Iterative parsing: nesting depth cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(json, length);
    if (document.HasParseError()) {
        // snprintf truncates a longer parse message to fit this buffer.
        char detail[96];
        std::snprintf(detail, sizeof(detail), "%s at offset %zu", rapidjson::GetParseError_En(document.GetParseError()),
                      document.GetErrorOffset());
        fail("Invalid JSON", detail);
        return nullptr;
    }
    if (!document.IsObject()) {
        fail("Skeleton JSON is not an object");
        return nullptr;
    }
    _data = new (__FILE__, __LINE__) SkeletonData();
    // Per-read state is reset first, so a reader used again after a failed read starts empty, and
    // the budget is sized from this input's length.
    _linkedMeshes.clear();
    _budget = ReadBudget(length);
    // resolveAll runs only after every skin has been read. Events are read before animations
    // because event keys look them up by name.
    bool ok = readSkeleton(document) && readBones(document) && readSlots(document) && readIkConstraints(document) &&
              readTransformConstraints(document) && readPathConstraints(document) && readSkins(document) &&
              LinkedMesh::resolveAll(_linkedMeshes, *_data, _loader, _budget, _error) && readEvents(document) &&
              readAnimations(document);
    // Cleared on both outcomes, so no queued entries outlive this read.
    _linkedMeshes.clear();
    SkeletonData* data = _data;
    // _data is detached so the reader keeps no pointer to data it either hands over or deletes.
    _data = nullptr;
    if (!ok) {
        delete data;
        return nullptr;
    }
    return data;
}

// The skeleton header is optional; without it the data keeps its constructed values. A "spine"
// version that isSupportedVersion rejects stops the read, and fps defaults to 30.
bool SkeletonJsonReader::readSkeleton(const JsonValue& root) {
    const JsonValue* skeleton = objectMember(root, "skeleton");
    if (!skeleton) return true;
    if (const char* hash = getString(*skeleton, "hash")) _data->setHash(hash);
    if (const char* version = getString(*skeleton, "spine")) {
        _data->setVersion(version);
        if (!isSupportedVersion(_data->getVersion())) return fail("Unsupported skeleton version (3.8 is read)", version);
    }
    _data->setX(getFloat(*skeleton, "x", 0));
    _data->setY(getFloat(*skeleton, "y", 0));
    _data->setWidth(getFloat(*skeleton, "width", 0));
    _data->setHeight(getFloat(*skeleton, "height", 0));
    _data->setFps(getFloat(*skeleton, "fps", 30));
    if (const char* images = getString(*skeleton, "images")) _data->setImagesPath(images);
    if (const char* audio = getString(*skeleton, "audio")) _data->setAudioPath(audio);
    return true;
}

// Bones are read in array order, and each bone's index is its position. A parent must therefore
// come before its children, because findBone only sees bones already added. Length and position
// are scaled; rotation, scale and shear are not.
bool SkeletonJsonReader::readBones(const JsonValue& root) {
    const JsonValue* bones = arrayMember(root, "bones");
    if (!bones) return true;
    // An absent or unknown transform word gives 0, the first mode.
    static const char* const modes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                        "noScaleOrReflection"};
    for (const JsonValue& map : bones->GetArray()) {
        const char* name = getString(map, "name");
        if (!name) return fail("Bone without a name");
        BoneData* parent = nullptr;
        if (const char* parentName = getString(map, "parent")) {
            parent = _data->findBone(parentName);
            if (!parent) return fail("Parent bone not found", parentName);
        }
        BoneData* bone = new (__FILE__, __LINE__) BoneData(static_cast<int>(_data->getBones().size()), name, parent);
        _data->getBones().add(bone);
        bone->setLength(getFloat(map, "length", 0) * _scale);
        bone->setX(getFloat(map, "x", 0) * _scale);
        bone->setY(getFloat(map, "y", 0) * _scale);
        bone->setRotation(getFloat(map, "rotation", 0));
        bone->setScaleX(getFloat(map, "scaleX", 1));
        bone->setScaleY(getFloat(map, "scaleY", 1));
        bone->setShearX(getFloat(map, "shearX", 0));
        bone->setShearY(getFloat(map, "shearY", 0));
        bone->setTransformMode(static_cast<TransformMode>(wordIndex(getString(map, "transform"), modes, 5, 0)));
        bone->setSkinRequired(getBool(map, "skin", false));
    }
    return true;
}

// Slots follow the same pattern: each is indexed by its position, and its bone is looked up among
// the bones already read.
bool SkeletonJsonReader::readSlots(const JsonValue& root) {
    const JsonValue* slots = arrayMember(root, "slots");
    if (!slots) return true;
    static const char* const blends[] = {"normal", "additive", "multiply", "screen"};
    for (const JsonValue& map : slots->GetArray()) {
        const char* name = getString(map, "name");
        if (!name) return fail("Slot without a name");
        const char* boneName = getString(map, "bone");
        BoneData* bone = boneName ? _data->findBone(boneName) : nullptr;
        // The detail is the missing bone's name, or the slot's own name when the slot names no
        // bone.
        if (!bone) return fail("Slot bone not found", boneName ? boneName : name);
        SlotData* slot = new (__FILE__, __LINE__) SlotData(static_cast<int>(_data->getSlots().size()), name, *bone);
        _data->getSlots().add(slot);
        float rgba[4];
        if (const char* color = getString(map, "color")) {
            if (!parseColor(color, true, rgba)) return fail("Invalid slot color", color);
            slot->getColor().set(rgba[0], rgba[1], rgba[2], rgba[3]);
        }
        if (const char* dark = getString(map, "dark")) {
            if (!parseColor(dark, false, rgba)) return fail("Invalid slot dark color", dark);
            // The dark colour has no alpha and is set with alpha 1. rgba[3] may still hold the
            // main colour's alpha here, so it is not used.
            slot->getDarkColor().set(rgba[0], rgba[1], rgba[2], 1);
            slot->setHasDarkColor(true);
        }
        if (const char* attachment = getString(map, "attachment")) slot->setAttachmentName(attachment);
        slot->setBlendMode(static_cast<BlendMode>(wordIndex(getString(map, "blend"), blends, 4, 0)));
    }
    return true;
}

namespace {
// The "bones" names of a constraint into bone data.
bool readConstraintBones(const JsonValue& map, SkeletonData& data, Vector<BoneData*>& bones, String& missing) {
    // A missing array leaves bones as they are; a non-string entry is reported as "(not a name)".
    const JsonValue* names = arrayMember(map, "bones");
    if (!names) return true;
    for (const JsonValue& name : names->GetArray()) {
        BoneData* bone = name.IsString() ? data.findBone(name.GetString()) : nullptr;
        if (!bone) {
            missing = name.IsString() ? name.GetString() : "(not a name)";
            return false;
        }
        bones.add(bone);
    }
    return true;
}

// A negative order becomes the largest size_t, so -3 gives SIZE_MAX; an absent order gives 0.
size_t readOrder(const JsonValue& map) {
    int order = getInt(map, "order", 0);
    return order < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(order);
}
} // namespace

// Shared start of every constraint: name, order, skin flag and bones. The data is added to list
// before its bones are read. On a missing name or bone, the comma expressions record the error and
// return null.
template <typename T>
T* SkeletonJsonReader::readConstraintData(const JsonValue& map, Vector<T*>& list, const char* noName,
                                          const char* boneNotFound) {
    const char* name = getString(map, "name");
    if (!name) return fail(noName), nullptr;
    T* data = new (__FILE__, __LINE__) T(name);
    list.add(data);
    data->setOrder(readOrder(map));
    data->setSkinRequired(getBool(map, "skin", false));
    String missing;
    if (!readConstraintBones(map, *_data, data->getBones(), missing))
        return fail(boneNotFound, missing.buffer()), nullptr;
    return data;
}

// IK constraints need a target bone; when "target" is absent the detail falls back to the
// constraint's name. Softness is scaled like a length.
bool SkeletonJsonReader::readIkConstraints(const JsonValue& root) {
    const JsonValue* constraints = arrayMember(root, "ik");
    if (!constraints) return true;
    for (const JsonValue& map : constraints->GetArray()) {
        IkConstraintData* data =
            readConstraintData(map, _data->getIkConstraints(), "IK constraint without a name", "IK bone not found");
        if (!data) return false;
        const char* target = getString(map, "target");
        data->setTarget(target ? _data->findBone(target) : nullptr);
        if (!data->getTarget()) return fail("IK target bone not found", target ? target : getString(map, "name"));
        data->setMix(getFloat(map, "mix", 1));
        data->setSoftness(getFloat(map, "softness", 0) * _scale);
        data->setBendDirection(getBool(map, "bendPositive", true) ? 1 : -1);
        data->setCompress(getBool(map, "compress", false));
        data->setStretch(getBool(map, "stretch", false));
        data->setUniform(getBool(map, "uniform", false));
    }
    return true;
}

// Only the x and y offsets are scaled. The offset scales default to 0 and every mix to 1.
bool SkeletonJsonReader::readTransformConstraints(const JsonValue& root) {
    const JsonValue* constraints = arrayMember(root, "transform");
    if (!constraints) return true;
    for (const JsonValue& map : constraints->GetArray()) {
        TransformConstraintData* data = readConstraintData(map, _data->getTransformConstraints(),
                                                           "Transform constraint without a name",
                                                           "Transform constraint bone not found");
        if (!data) return false;
        const char* target = getString(map, "target");
        data->setTarget(target ? _data->findBone(target) : nullptr);
        if (!data->getTarget())
            return fail("Transform constraint target bone not found", target ? target : getString(map, "name"));
        data->setLocal(getBool(map, "local", false));
        data->setRelative(getBool(map, "relative", false));
        data->setOffsetRotation(getFloat(map, "rotation", 0));
        data->setOffsetX(getFloat(map, "x", 0) * _scale);
        data->setOffsetY(getFloat(map, "y", 0) * _scale);
        data->setOffsetScaleX(getFloat(map, "scaleX", 0));
        data->setOffsetScaleY(getFloat(map, "scaleY", 0));
        data->setOffsetShearY(getFloat(map, "shearY", 0));
        data->setRotateMix(getFloat(map, "rotateMix", 1));
        data->setTranslateMix(getFloat(map, "translateMix", 1));
        data->setScaleMix(getFloat(map, "scaleMix", 1));
        data->setShearMix(getFloat(map, "shearMix", 1));
    }
    return true;
}

// Path constraints target a slot, not a bone. Absent or unknown mode words give percent position,
// length spacing and tangent rotation.
bool SkeletonJsonReader::readPathConstraints(const JsonValue& root) {
    const JsonValue* constraints = arrayMember(root, "path");
    if (!constraints) return true;
    static const char* const positionModes[] = {"fixed", "percent"};
    static const char* const spacingModes[] = {"length", "fixed", "percent"};
    static const char* const rotateModes[] = {"tangent", "chain", "chainScale"};
    for (const JsonValue& map : constraints->GetArray()) {
        PathConstraintData* data = readConstraintData(map, _data->getPathConstraints(),
                                                      "Path constraint without a name", "Path bone not found");
        if (!data) return false;
        const char* target = getString(map, "target");
        data->setTarget(target ? _data->findSlot(target) : nullptr);
        if (!data->getTarget()) return fail("Path target slot not found", target ? target : getString(map, "name"));
        data->setPositionMode(
            static_cast<PositionMode>(wordIndex(getString(map, "positionMode"), positionModes, 2, PositionMode_Percent)));
        data->setSpacingMode(
            static_cast<SpacingMode>(wordIndex(getString(map, "spacingMode"), spacingModes, 3, SpacingMode_Length)));
        data->setRotateMode(
            static_cast<RotateMode>(wordIndex(getString(map, "rotateMode"), rotateModes, 3, RotateMode_Tangent)));
        data->setOffsetRotation(getFloat(map, "rotation", 0));
        // Position is scaled only in fixed mode, and spacing only in length or fixed mode.
        // readPathTimelines repeats this rule, and the two must agree.
        float position = getFloat(map, "position", 0);
        if (data->getPositionMode() == PositionMode_Fixed) position *= _scale;
        data->setPosition(position);
        float spacing = getFloat(map, "spacing", 0);
        if (data->getSpacingMode() == SpacingMode_Length || data->getSpacingMode() == SpacingMode_Fixed)
            spacing *= _scale;
        data->setSpacing(spacing);
        data->setRotateMix(getFloat(map, "rotateMix", 1));
        data->setTranslateMix(getFloat(map, "translateMix", 1));
    }
    return true;
}

bool SkeletonJsonReader::readSkins(const JsonValue& root) {
    const JsonValue* skins = member(root, "skins");
    if (!skins) return true;
    // 3.7 files keep skins in an object: refuse rather than misread.
    if (!skins->IsArray()) return fail("Skins are not an array (not a 3.8 file)");
    for (const JsonValue& map : skins->GetArray())
        if (!readSkin(map)) return false;
    return true;
}

// A skin names its required bones and constraints, all resolved against data already read, then
// lists attachments by slot name and attachment key.
bool SkeletonJsonReader::readSkin(const JsonValue& map) {
    const char* name = getString(map, "name");
    if (!name) return fail("Skin without a name");
    Skin* skin = new (__FILE__, __LINE__) Skin(name);
    _data->addSkin(skin);
    // Only the first skin named "default" becomes the default skin; any later one is kept as an
    // ordinary skin.
    if (std::strcmp(name, "default") == 0 && !_data->getDefaultSkin()) _data->setDefaultSkin(skin);

    if (const JsonValue* bones = arrayMember(map, "bones")) {
        for (const JsonValue& boneName : bones->GetArray()) {
            BoneData* bone = boneName.IsString() ? _data->findBone(boneName.GetString()) : nullptr;
            if (!bone) return fail("Skin bone not found", boneName.IsString() ? boneName.GetString() : name);
            skin->getBones().add(bone);
        }
    }
    // One entry per constraint kind, so a single loop resolves each name list through its own
    // finder.
    struct ConstraintList {
        const char* key;
        ConstraintData* (*find)(SkeletonData&, const char*);
    };
    static const ConstraintList lists[] = {
        {"ik", [](SkeletonData& d, const char* n) -> ConstraintData* { return d.findIkConstraint(n); }},
        {"transform", [](SkeletonData& d, const char* n) -> ConstraintData* { return d.findTransformConstraint(n); }},
        {"path", [](SkeletonData& d, const char* n) -> ConstraintData* { return d.findPathConstraint(n); }},
    };
    for (const ConstraintList& list : lists) {
        const JsonValue* names = arrayMember(map, list.key);
        if (!names) continue;
        for (const JsonValue& constraintName : names->GetArray()) {
            ConstraintData* constraint =
                constraintName.IsString() ? list.find(*_data, constraintName.GetString()) : nullptr;
            if (!constraint)
                return fail("Skin constraint not found", constraintName.IsString() ? constraintName.GetString() : name);
            skin->getConstraints().add(constraint);
        }
    }

    const JsonValue* attachments = objectMember(map, "attachments");
    if (!attachments) return true;  // a skin without attachments is empty
    for (JsonValue::ConstMemberIterator slotIt = attachments->MemberBegin(); slotIt != attachments->MemberEnd();
         ++slotIt) {
        int slotIndex = _data->findSlotIndex(slotIt->name.GetString());
        // Slot indexes at or beyond Skin::MaxSlotIndex are refused like unknown slots.
        if (slotIndex < 0 || static_cast<size_t>(slotIndex) >= Skin::MaxSlotIndex)
            return fail("Skin slot not found", slotIt->name.GetString());
        if (!slotIt->value.IsObject()) return fail("Malformed skin slot", slotIt->name.GetString());
        for (JsonValue::ConstMemberIterator it = slotIt->value.MemberBegin(); it != slotIt->value.MemberEnd(); ++it) {
            Attachment* attachment =
                readAttachment(it->value, *skin, static_cast<size_t>(slotIndex), it->name.GetString());
            // readAttachment has already set _error.
            if (!attachment) return false;
            skin->setAttachment(static_cast<size_t>(slotIndex), it->name.GetString(), attachment);
        }
    }
    return true;
}

// verticesLength is the number of x/y floats, two per vertex. An array of exactly that length is
// read as plain scaled positions, and any other length as weighted data. Every entry is checked to
// be numeric before any is used.
bool SkeletonJsonReader::readVertices(const JsonValue& map, VertexAttachment& attachment, size_t verticesLength) {
    const JsonValue* vertices = arrayMember(map, "vertices");
    if (!vertices) return fail("Attachment without vertices", attachment.getName().buffer());
    attachment.setWorldVerticesLength(verticesLength);
    size_t size = vertices->Size();
    for (size_t i = 0; i < size; ++i)
        if (!(*vertices)[static_cast<rapidjson::SizeType>(i)].IsNumber())
            return fail("Non-numeric vertex", attachment.getName().buffer());
    auto at = [&](size_t i) { return toFloat((*vertices)[static_cast<rapidjson::SizeType>(i)]); };
    Vector<float>& out = attachment.getVertices();
    if (size == verticesLength) {
        out.ensureCapacity(size);
        for (size_t i = 0; i < size; ++i) out.add(at(i) * _scale);
        return true;
    }
    // Weighted: per vertex a bone count, then (bone, x, y, weight) each.
    size_t boneCount = _data->getBones().size();
    size_t vertexCount = verticesLength / 2;
    Vector<size_t>& bones = attachment.getBones();
    size_t i = 0;
    for (size_t v = 0; v < vertexCount; ++v) {
        if (i >= size) return fail("Weighted vertices too short", attachment.getName().buffer());
        float countValue = at(i++);
        // The count must be non-negative and leave four entries per bone; NaN fails the >= test.
        // Example: 2 vertices and [1, 0,10,20,1, 1, 0,30,40,1] (size 10). The first count of 1 has
        // 2 groups left, the second has 1. The result is bones [1,0,1,0] and six floats in out.
        if (!(countValue >= 0) || countValue > static_cast<float>((size - i) / 4))
            return fail("Invalid vertex bone count", attachment.getName().buffer());
        size_t count = static_cast<size_t>(countValue);
        bones.add(count);
        for (size_t k = 0; k < count; ++k, i += 4) {
            float boneValue = at(i);
            if (!(boneValue >= 0) || boneValue >= static_cast<float>(boneCount))
                return fail("Vertex bone index out of range", attachment.getName().buffer());
            // bones holds, per vertex, the count followed by that many bone indexes. out holds
            // scaled x and y plus the unscaled weight for each influence.
            bones.add(static_cast<size_t>(boneValue));
            out.add(at(i + 1) * _scale);
            out.add(at(i + 2) * _scale);
            out.add(at(i + 3));
        }
    }
    // Entries left over after the last vertex also fail, so the array must be used exactly.
    if (i != size) return fail("Vertex data does not match the vertex count", attachment.getName().buffer());
    return true;
}

// "name" defaults to the map key and "path" to the name, and the type word, defaulting to region,
// chooses the loader call. Whenever a step fails after the loader returned an object, that object
// is deleted and fail() has set _error.
Attachment* SkeletonJsonReader::readAttachment(const JsonValue& map, Skin& skin, size_t slotIndex, const char* key) {
    if (!map.IsObject()) {
        fail("Malformed attachment", key);
        return nullptr;
    }
    const char* name = getString(map, "name", key);
    const char* type = getString(map, "type", "region");
    const char* path = getString(map, "path", name);
    float rgba[4];
    // Shared by every type: an absent colour keeps the attachment's own colour, and a malformed
    // one fails.
    auto readColor = [&](Color& color) {
        const char* text = getString(map, "color");
        if (!text) return true;
        if (!parseColor(text, true, rgba)) return fail("Invalid attachment color", text);
        color.set(rgba[0], rgba[1], rgba[2], rgba[3]);
        return true;
    };
    // Vertex counts cannot exceed what the vertex array could hold.
    auto vertexCount = [&](size_t& count) {
        const JsonValue* vertices = arrayMember(map, "vertices");
        int value = getInt(map, "vertexCount", 0);
        if (value < 0 || !vertices || static_cast<size_t>(value) > vertices->Size() / 2)
            return fail("Invalid vertex count", name);
        count = static_cast<size_t>(value);
        return true;
    };

    if (std::strcmp(type, "region") == 0) {
        RegionAttachment* region = _loader.newRegionAttachment(skin, name, path);
        if (!region) {
            fail("Region not found", path);
            return nullptr;
        }
        region->setPath(path);
        region->setX(getFloat(map, "x", 0) * _scale);
        region->setY(getFloat(map, "y", 0) * _scale);
        region->setScaleX(getFloat(map, "scaleX", 1));
        region->setScaleY(getFloat(map, "scaleY", 1));
        region->setRotation(getFloat(map, "rotation", 0));
        // Region width and height default to 32 before scaling.
        region->setWidth(getFloat(map, "width", 32) * _scale);
        region->setHeight(getFloat(map, "height", 32) * _scale);
        if (!readColor(region->getColor())) {
            delete region;
            return nullptr;
        }
        region->updateOffset();
        _loader.configureAttachment(region);
        return region;
    }
    if (std::strcmp(type, "mesh") == 0 || std::strcmp(type, "linkedmesh") == 0) {
        MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
        if (!mesh) {
            fail("Region not found", path);
            return nullptr;
        }
        mesh->setPath(path);
        mesh->setWidth(getFloat(map, "width", 0) * _scale);
        mesh->setHeight(getFloat(map, "height", 0) * _scale);
        if (!readColor(mesh->getColor())) {
            delete mesh;
            return nullptr;
        }
        // A mesh with "parent" is returned without geometry. It is queued with its skin name
        // (empty when absent), slot and deform flag for LinkedMesh::resolveAll, which read() calls
        // after every skin has been read.
        if (const char* parent = getString(map, "parent")) {
            const char* skinName = getString(map, "skin");
            _linkedMeshes.add(LinkedMesh(mesh, skinName ? String(skinName) : String(), slotIndex, parent,
                                         getBool(map, "deform", true)));
            return mesh;
        }
        const JsonValue* uvs = arrayMember(map, "uvs");
        const JsonValue* triangles = arrayMember(map, "triangles");
        // uvs must come in pairs. Their count is the float count passed to readVertices and sets
        // the bound for triangle indexes.
        bool ok = uvs && triangles && uvs->Size() % 2 == 0;
        if (!ok) fail("Mesh without uvs or triangles", name);
        // Triangles index vertices with 16 bits.
        if (ok && uvs->Size() / 2 > 65536) ok = fail("Mesh has too many vertices", name);
        // count holds two floats per vertex; for example, 8 uvs mean 4 vertices and triangle
        // indexes 0..3.
        size_t count = ok ? uvs->Size() : 0;
        // Each step checks ok, so the first error stops the rest with its message kept, and the
        // single delete below covers every case.
        for (size_t i = 0; ok && i < count; ++i) {
            const JsonValue& uv = (*uvs)[static_cast<rapidjson::SizeType>(i)];
            if (!uv.IsNumber()) ok = fail("Non-numeric mesh uv", name);
            else mesh->getRegionUVs().add(toFloat(uv));
        }
        ok = ok && readVertices(map, *mesh, count);
        if (ok && triangles->Size() % 3 != 0) ok = fail("Mesh triangle list is not in threes", name);
        for (size_t i = 0; ok && i < triangles->Size(); ++i) {
            const JsonValue& index = (*triangles)[static_cast<rapidjson::SizeType>(i)];
            // Indexes must be numeric, non-negative and below count / 2; NaN fails the >= test,
            // and fractions are truncated when stored.
            if (!index.IsNumber() || !(index.GetDouble() >= 0) || index.GetDouble() >= static_cast<double>(count / 2))
                ok = fail("Mesh triangle index out of range", name);
            else
                mesh->getTriangles().add(static_cast<unsigned short>(index.GetDouble()));
        }
        if (!ok) {
            delete mesh;
            return nullptr;
        }
        if (const JsonValue* edges = arrayMember(map, "edges")) {
            // Edges are optional. Entries that are not numbers in 0..65535 are dropped without
            // failing.
            for (const JsonValue& edge : edges->GetArray())
                if (edge.IsNumber() && edge.GetDouble() >= 0 && edge.GetDouble() < 65536)
                    mesh->getEdges().add(static_cast<unsigned short>(edge.GetDouble()));
        }
        int hull = getInt(map, "hull", 0);
        // hull counts vertices and is stored doubled, so hull 4 gives 8; values outside 1..count/2
        // become 0.
        mesh->setHullLength(hull > 0 && hull <= static_cast<int>(count / 2) ? hull * 2 : 0);
        mesh->updateUVs();
        _loader.configureAttachment(mesh);
        return mesh;
    }
    if (std::strcmp(type, "boundingbox") == 0) {
        BoundingBoxAttachment* box = _loader.newBoundingBoxAttachment(skin, name);
        size_t count = 0;
        // A null from the loader is the only case where no error is set yet; the other steps call
        // fail() themselves.
        if (!box || !vertexCount(count) || !readVertices(map, *box, count * 2) || !readColor(box->getColor())) {
            if (!box) fail("Cannot make bounding box", name);
            delete box;
            return nullptr;
        }
        _loader.configureAttachment(box);
        return box;
    }
    if (std::strcmp(type, "path") == 0) {
        PathAttachment* pathAttachment = _loader.newPathAttachment(skin, name);
        size_t count = 0;
        if (!pathAttachment || !vertexCount(count) || !readVertices(map, *pathAttachment, count * 2) ||
            !readColor(pathAttachment->getColor())) {
            if (!pathAttachment) fail("Cannot make path", name);
            delete pathAttachment;
            return nullptr;
        }
        pathAttachment->setClosed(getBool(map, "closed", false));
        pathAttachment->setConstantSpeed(getBool(map, "constantSpeed", true));
        // Non-numeric lengths are stored as 0, so the list keeps one entry per array element.
        if (const JsonValue* lengths = arrayMember(map, "lengths")) {
            for (const JsonValue& length : lengths->GetArray())
                pathAttachment->getLengths().add(length.IsNumber() ? toFloat(length) * _scale : 0.0f);
        }
        _loader.configureAttachment(pathAttachment);
        return pathAttachment;
    }
    if (std::strcmp(type, "point") == 0) {
        PointAttachment* point = _loader.newPointAttachment(skin, name);
        if (!point) {
            fail("Cannot make point", name);
            return nullptr;
        }
        point->setX(getFloat(map, "x", 0) * _scale);
        point->setY(getFloat(map, "y", 0) * _scale);
        point->setRotation(getFloat(map, "rotation", 0));
        if (!readColor(point->getColor())) {
            delete point;
            return nullptr;
        }
        _loader.configureAttachment(point);
        return point;
    }
    if (std::strcmp(type, "clipping") == 0) {
        ClippingAttachment* clip = _loader.newClippingAttachment(skin, name);
        if (!clip) {
            fail("Cannot make clipping", name);
            return nullptr;
        }
        // The end slot is optional, but a named one must exist.
        if (const char* end = getString(map, "end")) {
            SlotData* endSlot = _data->findSlot(end);
            if (!endSlot) {
                fail("Clipping end slot not found", end);
                delete clip;
                return nullptr;
            }
            clip->setEndSlot(endSlot);
        }
        size_t count = 0;
        if (!vertexCount(count) || !readVertices(map, *clip, count * 2) || !readColor(clip->getColor())) {
            delete clip;
            return nullptr;
        }
        _loader.configureAttachment(clip);
        return clip;
    }
    fail("Unknown attachment type", type);
    return nullptr;
}

// Event names are the keys of the "events" object. Missing int, float and string default to 0, 0
// and the empty string. Volume and balance are set only when an audio path is present.
bool SkeletonJsonReader::readEvents(const JsonValue& root) {
    const JsonValue* events = objectMember(root, "events");
    if (!events) return true;
    for (JsonValue::ConstMemberIterator it = events->MemberBegin(); it != events->MemberEnd(); ++it) {
        const JsonValue& map = it->value;
        EventData* data = new (__FILE__, __LINE__) EventData(it->name.GetString());
        _data->getEvents().add(data);
        data->setIntValue(getInt(map, "int", 0));
        data->setFloatValue(getFloat(map, "float", 0));
        data->setStringValue(getString(map, "string", ""));
        if (const char* audio = getString(map, "audio")) {
            data->setAudioPath(audio);
            data->setVolume(getFloat(map, "volume", 1));
            data->setBalance(getFloat(map, "balance", 0));
        }
    }
    return true;
}

// Animations are read in member order. The first malformed one stops the read, and readAnimation
// frees its own partial timelines.
bool SkeletonJsonReader::readAnimations(const JsonValue& root) {
    const JsonValue* animations = objectMember(root, "animations");
    if (!animations) return true;
    for (JsonValue::ConstMemberIterator it = animations->MemberBegin(); it != animations->MemberEnd(); ++it) {
        if (!it->value.IsObject()) return fail("Malformed animation", it->name.GetString());
        if (!readAnimation(it->value, it->name.GetString())) return false;
    }
    return true;
}

} // namespace spine
