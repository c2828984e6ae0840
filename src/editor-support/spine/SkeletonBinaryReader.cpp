/*
 * Builds a SkeletonData from a binary skeleton stream, reading sections in a fixed order: header
 * and string table, bones, slots, IK, transform and path constraints, the default and named skins
 * with their attachments, linked-mesh resolution, events, then animations. Each read* step returns
 * false after recording a message in _error through fail() or intact(), and read() stops at the
 * first failure, deletes the partial data and returns nullptr. Later sections refer to earlier
 * ones by index (slots to bones, skins to constraints, attachments to slots), and those indices
 * are range-checked against what has already been built. Shared strings come from the header's
 * table through readRef, and the header's nonessential flag decides whether editor-only fields
 * appear in later records. Linked meshes are queued while skins are read and bound to their
 * parents only after all skins exist.
 */
#include "editor-support/spine/SkeletonBinaryReader.h"

#include "editor-support/spine/AttachmentLoader.h"
#include "editor-support/spine/BoneData.h"
#include "editor-support/spine/BoundingBoxAttachment.h"
#include "editor-support/spine/ClippingAttachment.h"
#include "editor-support/spine/EventData.h"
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

namespace spine {

namespace {
// count is the number of valid values; for example, a transform mode of 7 with count 5 yields
// TransformMode_Normal.
template <typename E>
E enumValue(uint32_t value, uint32_t count, E fallback) {
    // Values beyond the enum are kept as its default rather than stored.
    return value < count ? static_cast<E>(value) : fallback;
}
} // namespace

// Stores message, with ": detail" appended when detail is non-null, and always returns false so
// callers can write return fail(...). For example, ("Region not found", "arm") gives "Region not
// found: arm".
bool SkeletonBinaryReader::fail(const char* message, const char* detail) {
    _error = message;
    if (detail) {
        _error.append(": ");
        _error.append(detail);
    }
    return false;
}

// True while the input stream has not failed; once it has, this stores the generic truncation
// message and returns false. Sections end with return intact() so that floats and bools read
// without their own checks are validated once per record.
bool SkeletonBinaryReader::intact() { return !_input.failed() || fail("Truncated or malformed skeleton data"); }

// Resolves a 1-based reference into the header's string table; 0 gives a null String, which
// callers treat as absent. Each lookup charges the string's length plus one to _budget, so one
// short table entry referenced many times cannot make the copies grow without limit. A failed
// varint returns false with no message, leaving the caller to call intact().
bool SkeletonBinaryReader::readRef(String& out) {
    uint32_t index = _input.readVarint();
    if (_input.failed()) return false;
    if (index == 0) {
        out = String();
        return true;
    }
    // index is at least 1 here, so index - 1 is 0-based; for example, index 3 with a 2-entry table
    // fails.
    if (index - 1 >= _strings.size()) return fail("String reference out of range");
    if (!_budget.take(_strings[index - 1].length() + 1)) return fail("Skeleton data too large");
    out = _strings[index - 1];
    return true;
}

// Unpacks 0xRRGGBBAA into four channels from 0 to 1; for example, 0xFF000080 gives red 1, green 0,
// blue 0 and alpha 128/255 ≈ 0.502.
void SkeletonBinaryReader::readColor(Color& color) {
    uint32_t rgba = _input.readUInt32();
    color.set(static_cast<float>(rgba >> 24) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
              static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

// The section order here must match the stream layout, because each section starts where the
// previous one stopped. The result is a new SkeletonData handed to the caller, or nullptr with
// _error set.
SkeletonData* SkeletonBinaryReader::read() {
    _data = new (__FILE__, __LINE__) SkeletonData();
    // The default skin comes before the named skins and has no name or constraint lists in the
    // stream.
    bool ok = readHeader() && readBones() && readSlots() && readIkConstraints() && readTransformConstraints() &&
              readPathConstraints() && readSkin(true);
    if (ok) {
        size_t skinCount = 0;
        // When the count read fails because the stream has failed, intact() records the truncation
        // error and sets ok to false.
        ok = _input.readCount(skinCount) || intact();
        for (size_t i = 0; ok && i < skinCount; ++i) ok = readSkin(false);
    }
    // Linked meshes are bound only now, after every skin exists, so a parent can be found even
    // when it is in a skin read after the one that refers to it.
    ok = ok && LinkedMesh::resolveAll(_linkedMeshes, *_data, _loader, _budget, _error) && readEvents();
    if (ok) {
        size_t animationCount = 0;
        ok = _input.readCount(animationCount) || intact();
        for (size_t i = 0; ok && i < animationCount; ++i) {
            String name;
            // Animation names are inline strings, not string-table references.
            ok = (_input.readString(name) || intact()) && readAnimation(name);
        }
    }
    // The queue is cleared on success and failure alike, so it keeps no mesh pointers into a
    // skeleton that is about to be deleted.
    _linkedMeshes.clear();
    SkeletonData* data = _data;
    _data = nullptr;
    if (!ok) {
        // Fills in the truncation message when a step returned false without recording one because
        // the stream ran out.
        if (_error.isEmpty()) intact();
        // _data was cleared first, so the reader keeps no pointer to the deleted skeleton.
        delete data;
        return nullptr;
    }
    return data;
}

// Header layout: hash, version, bounds (x, y, width, height), the nonessential flag, then fps and
// image and audio paths when that flag is set, and finally the string table used by readRef.
bool SkeletonBinaryReader::readHeader() {
    String hash, version;
    if (!_input.readString(hash) || !_input.readString(version)) return intact();
    _data->setHash(hash);
    _data->setVersion(version);
    // The layout differs in other versions: refuse rather than misread.
    if (!isSupportedVersion(version))
        return fail("Unsupported skeleton version (3.8 is read)", version.buffer() ? version.buffer() : "none");
    // Bounds are stored as read; unlike bone positions, they are not multiplied by _scale.
    _data->setX(_input.readFloat());
    _data->setY(_input.readFloat());
    _data->setWidth(_input.readFloat());
    _data->setHeight(_input.readFloat());
    // Later sections test this flag to know whether editor-only fields follow, so it must be set
    // before any of them is read.
    _nonessential = _input.readBool();
    if (_nonessential) {
        _data->setFps(_input.readFloat());
        String images, audio;
        // These two reads are unchecked; the intact() at the end of the header catches a failure.
        _input.readString(images);
        _input.readString(audio);
        _data->setImagesPath(images);
        _data->setAudioPath(audio);
    }
    size_t count = 0;
    // readRef refers to table entries 1-based, in the order they are added here.
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        String text;
        if (!_input.readString(text)) return intact();
        _strings.add(text);
    }
    return intact();
}

// Each bone record holds a name, a parent index (absent for the first bone), seven transform
// floats, a transform mode, a skin-required flag and, with nonessential data, an editor colour.
bool SkeletonBinaryReader::readBones() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    Vector<BoneData*>& bones = _data->getBones();
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!_input.readString(name)) return intact();
        if (!name.buffer()) return fail("Bone without a name");
        BoneData* parent = nullptr;
        // Bone 0 is the root and has no parent index. For bone i, readIndex(i, ...) accepts only 0
        // to i-1, so parents always come before their children and bones[parentIndex] already
        // exists. For example, bone 3 may name parent 0, 1 or 2, but not 3.
        if (i > 0) {
            size_t parentIndex = 0;
            if (!_input.readIndex(i, parentIndex)) return fail("Bone parent out of range");
            parent = bones[parentIndex];
        }
        // The index passed as i is the bone's position in the bones list, which later index
        // lookups depend on.
        BoneData* bone = new (__FILE__, __LINE__) BoneData(static_cast<int>(i), name, parent);
        bones.add(bone);
        bone->setRotation(_input.readFloat());
        // Only translations and length are multiplied by _scale; rotation, scale and shear are
        // unitless.
        bone->setX(_input.readFloat() * _scale);
        bone->setY(_input.readFloat() * _scale);
        bone->setScaleX(_input.readFloat());
        bone->setScaleY(_input.readFloat());
        bone->setShearX(_input.readFloat());
        bone->setShearY(_input.readFloat());
        bone->setLength(_input.readFloat() * _scale);
        bone->setTransformMode(enumValue(_input.readVarint(), 5, TransformMode_Normal));
        bone->setSkinRequired(_input.readBool());
        // The colour is read only to move past it; its value is not kept.
        if (_nonessential) _input.readUInt32();  // editor colour
        if (!intact()) return false;
    }
    return true;
}

// Slot record: name, bone index, colour, dark colour, attachment name reference and blend mode.
bool SkeletonBinaryReader::readSlots() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    Vector<BoneData*>& bones = _data->getBones();
    for (size_t i = 0; i < count; ++i) {
        String name;
        size_t boneIndex = 0;
        if (!_input.readString(name)) return intact();
        if (!name.buffer()) return fail("Slot without a name");
        if (!_input.readIndex(bones.size(), boneIndex)) return fail("Slot bone out of range");
        SlotData* slot = new (__FILE__, __LINE__) SlotData(static_cast<int>(i), name, *bones[boneIndex]);
        _data->getSlots().add(slot);
        readColor(slot->getColor());
        uint32_t dark = _input.readUInt32();
        // 0xFFFFFFFF marks "no dark colour". Otherwise the low three bytes hold RGB and alpha is
        // forced to 1; for example, 0x00FF8000 gives red 1, green 128/255 and blue 0.
        if (dark != 0xFFFFFFFFu) {
            slot->getDarkColor().set(static_cast<float>((dark >> 16) & 0xFF) / 255.0f,
                                     static_cast<float>((dark >> 8) & 0xFF) / 255.0f,
                                     static_cast<float>(dark & 0xFF) / 255.0f, 1);
            slot->setHasDarkColor(true);
        }
        String attachment;
        // Always returns false. intact() adds the truncation message only if the stream failed;
        // otherwise readRef has already recorded its own error.
        if (!readRef(attachment)) return intact() && false;
        slot->setAttachmentName(attachment);
        slot->setBlendMode(enumValue(_input.readVarint(), 4, BlendMode_Normal));
        if (!intact()) return false;
    }
    return true;
}

// Appends a count-prefixed list of bone indices, each checked against the bones read so far. Both
// constraints and named skins use it.
bool SkeletonBinaryReader::readConstraintBones(Vector<BoneData*>& bones) {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    Vector<BoneData*>& all = _data->getBones();
    for (size_t i = 0; i < count; ++i) {
        size_t index = 0;
        if (!_input.readIndex(all.size(), index)) return fail("Constraint bone out of range");
        bones.add(all[index]);
    }
    return true;
}

// Reads the fields shared by IK, transform and path constraints (name, order, skin-required flag
// and bone list). It returns the new entry, already appended to list, or nullptr on failure, and
// the caller reads the type-specific fields that follow.
template <typename T>
T* SkeletonBinaryReader::readConstraintData(Vector<T*>& list) {
    String name;
    // The comma operator records the truncation error, then yields nullptr.
    if (!_input.readString(name)) return intact(), nullptr;
    T* data = new (__FILE__, __LINE__) T(name);
    list.add(data);
    data->setOrder(_input.readVarint());
    data->setSkinRequired(_input.readBool());
    return readConstraintBones(data->getBones()) ? data : nullptr;
}

bool SkeletonBinaryReader::readIkConstraints() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        IkConstraintData* data = readConstraintData(_data->getIkConstraints());
        if (!data) return false;
        size_t target = 0;
        if (!_input.readIndex(_data->getBones().size(), target)) return fail("IK target out of range");
        data->setTarget(_data->getBones()[target]);
        data->setMix(_input.readFloat());
        // Softness is a distance, so it is scaled; mix is not.
        data->setSoftness(_input.readFloat() * _scale);
        // A signed byte keeps a negative bend direction.
        data->setBendDirection(_input.readSByte());
        data->setCompress(_input.readBool());
        data->setStretch(_input.readBool());
        data->setUniform(_input.readBool());
        if (!intact()) return false;
    }
    return true;
}

bool SkeletonBinaryReader::readTransformConstraints() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        TransformConstraintData* data = readConstraintData(_data->getTransformConstraints());
        if (!data) return false;
        size_t target = 0;
        if (!_input.readIndex(_data->getBones().size(), target)) return fail("Transform constraint target out of range");
        data->setTarget(_data->getBones()[target]);
        data->setLocal(_input.readBool());
        data->setRelative(_input.readBool());
        data->setOffsetRotation(_input.readFloat());
        // Only the X and Y offsets are distances; the other offsets and the four mixes are stored
        // unscaled.
        data->setOffsetX(_input.readFloat() * _scale);
        data->setOffsetY(_input.readFloat() * _scale);
        data->setOffsetScaleX(_input.readFloat());
        data->setOffsetScaleY(_input.readFloat());
        data->setOffsetShearY(_input.readFloat());
        data->setRotateMix(_input.readFloat());
        data->setTranslateMix(_input.readFloat());
        data->setScaleMix(_input.readFloat());
        data->setShearMix(_input.readFloat());
        if (!intact()) return false;
    }
    return true;
}

bool SkeletonBinaryReader::readPathConstraints() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        PathConstraintData* data = readConstraintData(_data->getPathConstraints());
        if (!data) return false;
        size_t target = 0;
        // A path constraint targets a slot rather than a bone, so the index is checked against the
        // slots.
        if (!_input.readIndex(_data->getSlots().size(), target)) return fail("Path target slot out of range");
        data->setTarget(_data->getSlots()[target]);
        // The modes are read before position and spacing because they decide whether those two
        // values are scaled.
        data->setPositionMode(enumValue(_input.readVarint(), 2, PositionMode_Percent));
        data->setSpacingMode(enumValue(_input.readVarint(), 3, SpacingMode_Length));
        data->setRotateMode(enumValue(_input.readVarint(), 3, RotateMode_Tangent));
        data->setOffsetRotation(_input.readFloat());
        float position = _input.readFloat();
        // Only a fixed position is a distance; a percent position is a fraction and stays
        // unscaled.
        if (data->getPositionMode() == PositionMode_Fixed) position *= _scale;
        data->setPosition(position);
        float spacing = _input.readFloat();
        // Length and fixed spacing are distances; any other spacing mode leaves the value
        // unscaled.
        if (data->getSpacingMode() == SpacingMode_Length || data->getSpacingMode() == SpacingMode_Fixed)
            spacing *= _scale;
        data->setSpacing(spacing);
        data->setRotateMix(_input.readFloat());
        data->setTranslateMix(_input.readFloat());
        if (!intact()) return false;
    }
    return true;
}

// For the default skin, the record is only an entry count, and an entry count of zero creates and
// registers no Skin. A named skin carries a name reference, a bone list, three constraint index
// lists and then its entries.
bool SkeletonBinaryReader::readSkin(bool defaultSkin) {
    Skin* skin;
    if (defaultSkin) {
        size_t entryCount = 0;
        if (!_input.readCount(entryCount)) return intact();
        if (entryCount == 0) return true;
        skin = new (__FILE__, __LINE__) Skin("default");
        _data->addSkin(skin);
        _data->setDefaultSkin(skin);
        return readSlotEntries(*skin, entryCount);
    }
    String name;
    if (!readRef(name)) return intact() && false;
    if (!name.buffer()) return fail("Skin without a name");
    skin = new (__FILE__, __LINE__) Skin(name);
    _data->addSkin(skin);
    if (!readConstraintBones(skin->getBones())) return false;
    // Lets one loop read the IK, transform and path index lists in that fixed order. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct List {
        size_t size;
        ConstraintData* (*at)(SkeletonData&, size_t);
    };
    // Sizes are taken once here, which is sound because all constraints are read before any skin.
    const List lists[] = {
        {_data->getIkConstraints().size(), [](SkeletonData& d, size_t i) -> ConstraintData* { return d.getIkConstraints()[i]; }},
        {_data->getTransformConstraints().size(),
         [](SkeletonData& d, size_t i) -> ConstraintData* { return d.getTransformConstraints()[i]; }},
        {_data->getPathConstraints().size(), [](SkeletonData& d, size_t i) -> ConstraintData* { return d.getPathConstraints()[i]; }},
    };
    for (const List& list : lists) {
        size_t count = 0;
        if (!_input.readCount(count)) return intact();
        for (size_t i = 0; i < count; ++i) {
            size_t index = 0;
            // For example, with two IK constraints, IK indices 0 and 1 pass and 2 fails.
            if (!_input.readIndex(list.size, index)) return fail("Skin constraint out of range");
            skin->getConstraints().add(list.at(*_data, index));
        }
    }
    size_t entryCount = 0;
    if (!_input.readCount(entryCount)) return intact();
    return readSlotEntries(*skin, entryCount);
}

// Each entry is a slot index, then a count of (key reference, attachment) pairs for that slot.
bool SkeletonBinaryReader::readSlotEntries(Skin& skin, size_t entryCount) {
    for (size_t i = 0; i < entryCount; ++i) {
        size_t slotIndex = 0, count = 0;
        // Besides being below the slot count, the index must stay below Skin::MaxSlotIndex.
        if (!_input.readIndex(_data->getSlots().size(), slotIndex) || slotIndex >= Skin::MaxSlotIndex)
            return fail("Skin slot out of range");
        if (!_input.readCount(count)) return intact();
        for (size_t k = 0; k < count; ++k) {
            String key;
            if (!readRef(key)) return intact() && false;
            // A key is required because readAttachment falls back to it for the attachment name.
            if (!key.buffer()) return fail("Attachment without a key");
            Attachment* attachment = readAttachment(skin, slotIndex, key);
            // readAttachment has already recorded the error.
            if (!attachment) return false;
            skin.setAttachment(slotIndex, key, attachment);
        }
    }
    return true;
}

// Fills the vertices and bones lists of a vertex attachment; the world length is twice vertexCount
// (x and y per vertex). Unweighted data is vertexCount x/y pairs. Weighted data is, for each
// vertex, a bone count followed by (bone index, x, y, weight) for each bone. bones holds the
// counts and indices interleaved in the same order.
bool SkeletonBinaryReader::readVertices(VertexAttachment& attachment, size_t vertexCount) {
    attachment.setWorldVerticesLength(vertexCount * 2);
    Vector<float>& vertices = attachment.getVertices();
    if (!_input.readBool()) {
        // Each unweighted vertex takes 8 bytes, and dividing remaining avoids overflow in
        // vertexCount * 8. For example, 100 vertices with 799 bytes left fail, since 799 / 8 = 99.
        // If the stream has already failed, intact() short-circuits and its message is used
        // instead.
        if (vertexCount > _input.remaining() / 8) return intact() && fail("Vertex data truncated");
        vertices.ensureCapacity(vertexCount * 2);
        for (size_t i = 0; i < vertexCount * 2; ++i) vertices.add(_input.readFloat() * _scale);
        return intact();
    }
    Vector<size_t>& bones = attachment.getBones();
    size_t boneCount = _data->getBones().size();
    for (size_t i = 0; i < vertexCount; ++i) {
        size_t count = 0;
        // 13 matches the smallest per-bone entry: a one-byte index plus three 4-byte floats.
        if (!_input.readCount(count, 13)) return intact() && fail("Vertex data truncated");
        bones.add(count);
        for (size_t k = 0; k < count; ++k) {
            size_t bone = 0;
            if (!_input.readIndex(boneCount, bone)) return fail("Vertex bone out of range");
            bones.add(bone);
            // Bone-local x and y are scaled; the weight is not.
            vertices.add(_input.readFloat() * _scale);
            vertices.add(_input.readFloat() * _scale);
            vertices.add(_input.readFloat());
        }
        if (!intact()) return false;
    }
    return true;
}

// Reads a count-prefixed list of big-endian 16-bit values, 2 bytes each, and rejects any value not
// below limit. For example, bytes 0x01 0x02 give 258, which fails when limit is 200.
bool SkeletonBinaryReader::readShorts(Vector<unsigned short>& out, size_t limit) {
    size_t count = 0;
    if (!_input.readCount(count, 2)) return intact() && fail("Index data truncated");
    out.ensureCapacity(count);
    for (size_t i = 0; i < count; ++i) {
        unsigned short value = static_cast<unsigned short>(_input.readByte() << 8);
        value = static_cast<unsigned short>(value | _input.readByte());
        if (value >= limit) return fail("Index out of range");
        out.add(value);
    }
    return intact();
}

// Reads one attachment, chosen by its type byte. Some types read all their fields before asking
// _loader to create the object. When reading fails after creation, discard deletes the half-built
// attachment instead of returning it. Returned attachments are passed to configureAttachment,
// except linked meshes, which are queued instead. Returns nullptr with _error set on failure.
Attachment* SkeletonBinaryReader::readAttachment(Skin& skin, size_t slotIndex, const String& key) {
    String name;
    if (!readRef(name)) {
        intact();
        return nullptr;
    }
    // A null name reference names the attachment after its skin key.
    if (!name.buffer()) name = key;
    unsigned char type = _input.readByte();
    if (!intact()) return nullptr;
    auto discard = [](Attachment* attachment) {
        delete attachment;
        return static_cast<Attachment*>(nullptr);
    };

    switch (type) {
    case 0: {  // region
        String path;
        if (!readRef(path)) return intact(), nullptr;
        // A null path makes the region look-up use the attachment name.
        if (!path.buffer()) path = name;
        float rotation = _input.readFloat(), x = _input.readFloat(), y = _input.readFloat();
        float scaleX = _input.readFloat(), scaleY = _input.readFloat();
        float width = _input.readFloat(), height = _input.readFloat();
        if (!intact()) return nullptr;
        RegionAttachment* region = _loader.newRegionAttachment(skin, name, path);
        // The loader can return null for an unknown path; nothing has been allocated yet, so
        // nullptr is returned directly.
        if (!region) return fail("Region not found", path.buffer()), nullptr;
        region->setPath(path);
        region->setRotation(rotation);
        region->setX(x * _scale);
        region->setY(y * _scale);
        region->setScaleX(scaleX);
        region->setScaleY(scaleY);
        region->setWidth(width * _scale);
        region->setHeight(height * _scale);
        readColor(region->getColor());
        if (!intact()) return discard(region);
        // updateOffset works from the geometry set above, so it must come after those setters.
        region->updateOffset();
        _loader.configureAttachment(region);
        return region;
    }
    case 1: {  // bounding box
        size_t vertexCount = 0;
        if (!_input.readCount(vertexCount)) return intact(), nullptr;
        BoundingBoxAttachment* box = _loader.newBoundingBoxAttachment(skin, name);
        if (!box) return fail("Cannot make bounding box", name.buffer()), nullptr;
        if (!readVertices(*box, vertexCount)) return discard(box);
        if (_nonessential) readColor(box->getColor());
        if (!intact()) return discard(box);
        _loader.configureAttachment(box);
        return box;
    }
    case 2: {  // mesh
        String path;
        if (!readRef(path)) return intact(), nullptr;
        if (!path.buffer()) path = name;
        MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
        if (!mesh) return fail("Region not found", path.buffer()), nullptr;
        mesh->setPath(path);
        readColor(mesh->getColor());
        size_t vertexCount = 0;
        if (!_input.readCount(vertexCount, 8)) return intact(), discard(mesh);
        // 65536 vertices are the most that 16-bit triangle indices (0 to 65535) can address.
        if (vertexCount > 65536) return fail("Mesh has too many vertices", name.buffer()), discard(mesh);
        Vector<float>& uvs = mesh->getRegionUVs();
        uvs.ensureCapacity(vertexCount * 2);
        for (size_t i = 0; i < vertexCount * 2; ++i) uvs.add(_input.readFloat());
        // Triangle indices must be below vertexCount, so each one names an existing vertex.
        if (!intact() || !readShorts(mesh->getTriangles(), vertexCount)) return discard(mesh);
        if (mesh->getTriangles().size() % 3 != 0) return fail("Mesh triangle list is not in threes"), discard(mesh);
        if (!readVertices(*mesh, vertexCount)) return discard(mesh);
        size_t hull = _input.readVarint();
        // hull is a vertex count but is stored as a float count, two per vertex; a hull larger
        // than the mesh becomes 0. For example, hull 4 on a 10-vertex mesh stores 8.
        mesh->setHullLength(hull <= vertexCount ? static_cast<int>(hull * 2) : 0);
        if (_nonessential) {
            // A limit of 65536 admits any 16-bit edge value.
            if (!readShorts(mesh->getEdges(), 65536)) return discard(mesh);
            mesh->setWidth(_input.readFloat() * _scale);
            mesh->setHeight(_input.readFloat() * _scale);
        }
        if (!intact()) return discard(mesh);
        // updateUVs depends on the region UVs read above.
        mesh->updateUVs();
        _loader.configureAttachment(mesh);
        return mesh;
    }
    // A linked mesh carries no geometry of its own. Its skin name, parent key, slot index and
    // inherit-deform flag are queued and resolved in read() once all skins exist.
    case 3: {  // linked mesh
        String path, skinName, parent;
        if (!readRef(path)) return intact(), nullptr;
        if (!path.buffer()) path = name;
        MeshAttachment* mesh = _loader.newMeshAttachment(skin, name, path);
        if (!mesh) return fail("Region not found", path.buffer()), nullptr;
        mesh->setPath(path);
        readColor(mesh->getColor());
        if (!readRef(skinName) || !readRef(parent)) return intact(), discard(mesh);
        // A parent key is required; a null skin name is queued as it is.
        if (!parent.buffer()) return fail("Linked mesh without a parent", name.buffer()), discard(mesh);
        bool inheritDeform = _input.readBool();
        if (_nonessential) {
            mesh->setWidth(_input.readFloat() * _scale);
            mesh->setHeight(_input.readFloat() * _scale);
        }
        if (!intact()) return discard(mesh);
        _linkedMeshes.add(LinkedMesh(mesh, skinName, slotIndex, parent, inheritDeform));
        return mesh;
    }
    case 4: {  // path
        bool closed = _input.readBool(), constantSpeed = _input.readBool();
        size_t vertexCount = 0;
        if (!_input.readCount(vertexCount)) return intact(), nullptr;
        PathAttachment* path = _loader.newPathAttachment(skin, name);
        if (!path) return fail("Cannot make path", name.buffer()), nullptr;
        path->setClosed(closed);
        path->setConstantSpeed(constantSpeed);
        if (!readVertices(*path, vertexCount)) return discard(path);
        // For example, 12 vertices give 4 lengths, each a 4-byte float that is scaled.
        size_t lengthCount = vertexCount / 3;
        // fail runs in either case, so the stored message is always "Path lengths truncated".
        if (lengthCount > _input.remaining() / 4) return intact(), fail("Path lengths truncated"), discard(path);
        for (size_t i = 0; i < lengthCount; ++i) path->getLengths().add(_input.readFloat() * _scale);
        if (_nonessential) readColor(path->getColor());
        if (!intact()) return discard(path);
        _loader.configureAttachment(path);
        return path;
    }
    case 5: {  // point
        float rotation = _input.readFloat(), x = _input.readFloat(), y = _input.readFloat();
        if (!intact()) return nullptr;
        PointAttachment* point = _loader.newPointAttachment(skin, name);
        if (!point) return fail("Cannot make point", name.buffer()), nullptr;
        point->setRotation(rotation);
        point->setX(x * _scale);
        point->setY(y * _scale);
        if (_nonessential) readColor(point->getColor());
        if (!intact()) return discard(point);
        _loader.configureAttachment(point);
        return point;
    }
    case 6: {  // clipping
        size_t endSlot = 0, vertexCount = 0;
        // The end slot index is checked against the slots read so far.
        if (!_input.readIndex(_data->getSlots().size(), endSlot)) return fail("Clipping end slot out of range"), nullptr;
        if (!_input.readCount(vertexCount)) return intact(), nullptr;
        ClippingAttachment* clip = _loader.newClippingAttachment(skin, name);
        if (!clip) return fail("Cannot make clipping", name.buffer()), nullptr;
        clip->setEndSlot(_data->getSlots()[endSlot]);
        if (!readVertices(*clip, vertexCount)) return discard(clip);
        if (_nonessential) readColor(clip->getColor());
        if (!intact()) return discard(clip);
        _loader.configureAttachment(clip);
        return clip;
    }
    // An unknown type stops the read, because the size of the record that follows cannot be known.
    default:
        fail("Unknown attachment type");
        return nullptr;
    }
}

// Event record: name reference, signed int, float, inline string and inline audio path, followed
// by volume and balance only when an audio path is present.
bool SkeletonBinaryReader::readEvents() {
    size_t count = 0;
    if (!_input.readCount(count)) return intact();
    for (size_t i = 0; i < count; ++i) {
        String name;
        if (!readRef(name)) return intact() && false;
        if (!name.buffer()) return fail("Event without a name");
        EventData* data = new (__FILE__, __LINE__) EventData(name);
        _data->getEvents().add(data);
        data->setIntValue(_input.readSignedVarint());
        data->setFloatValue(_input.readFloat());
        String text, audio;
        _input.readString(text);
        _input.readString(audio);
        // A null string value is stored as an empty String.
        data->setStringValue(text.buffer() ? text : String(""));
        data->setAudioPath(audio);
        // Volume and balance are in the stream only after a non-null audio path.
        if (audio.buffer()) {
            data->setVolume(_input.readFloat());
            data->setBalance(_input.readFloat());
        }
        if (!intact()) return false;
    }
    return true;
}

} // namespace spine
