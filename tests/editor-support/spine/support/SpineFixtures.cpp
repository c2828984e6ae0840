/*
 * Builds the shared Spine test fixtures: a page image, a text atlas, a skeleton in JSON and the
 * same skeleton written byte by byte through BinaryWriter, plus a texture loader that records its
 * calls. loadJson and loadBinary each parse a fresh Atlas from kAtlas, read skeleton data through
 * the matching reader and pass the result to finish. finish either keeps the reader's error or
 * builds a Skeleton and computes its world transforms once. The returned LoadedSkeleton holds
 * atlas, data and skeleton in unique_ptrs, so data and skeleton live as long as the struct.
 */
#include "support/SpineFixtures.h"

#include <cstdio>

namespace spine_test {

// Sized explicitly so the definition matches the extern declaration of 75 bytes.
const unsigned char kPagePng[75] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x00, 0x00, 0x04, 0x08, 0x06, 0x00, 0x00, 0x00, 0xa9, 0xf1, 0x9e, 0x7e, 0x00, 0x00, 0x00, 0x12, 0x49,
    0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x19, 0x33, 0x90, 0x2e, 0x00, 0x00, 0x3c, 0x40,
    0x1f, 0xe1, 0xe0, 0x81, 0x77, 0xb4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The raw string opens with a newline ahead of the page name; after the page settings, each
// unindented line starts a region whose fields follow indented.
const char kAtlas[] = R"(
fixture.png
size: 4,4
format: RGBA8888
filter: Linear,Linear
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 2, 4
  orig: 2, 4
  offset: 0, 0
  index: -1
arm
  rotate: true
  xy: 2, 0
  size: 2, 2
  orig: 2, 2
  offset: 0, 0
  index: -1
)";

// Every constraint mix is 0, so constraints leave bones where their own transforms put them, and
// world positions can be worked out from the bones alone. The walk deform keys offset 2 of the arm
// mesh's x, y list, which is vertex 1.
const char kSkeletonJson[] = R"({
  "skeleton": { "hash": "fixture", "spine": "3.8.99", "width": 40, "height": 30 },
  "bones": [
    { "name": "root" },
    { "name": "body", "parent": "root", "y": 10, "length": 20 },
    { "name": "arm", "parent": "body", "x": 20, "length": 10 }
  ],
  "slots": [
    { "name": "body", "bone": "body", "attachment": "body" },
    { "name": "arm", "bone": "arm", "color": "ff8000ff", "dark": "102030", "attachment": "arm", "blend": "additive" }
  ],
  "ik": [ { "name": "aim", "order": 0, "bones": [ "arm" ], "target": "root", "mix": 0 } ],
  "transform": [ { "name": "follow", "order": 1, "bones": [ "arm" ], "target": "body",
                   "rotateMix": 0, "translateMix": 0, "scaleMix": 0, "shearMix": 0 } ],
  "path": [ { "name": "rail", "order": 2, "bones": [ "arm" ], "target": "arm", "rotateMix": 0, "translateMix": 0 } ],
  "skins": [
    { "name": "default", "attachments": {
        "body": { "body": { "x": 10, "width": 20, "height": 10 } },
        "arm": {
          "arm": { "type": "mesh", "uvs": [ 0, 1, 1, 1, 1, 0, 0, 0 ], "triangles": [ 0, 1, 2, 2, 3, 0 ],
                   "vertices": [ 0, -5, 10, -5, 10, 5, 0, 5 ], "hull": 4 },
          "trail": { "type": "path", "vertexCount": 6, "vertices": [ -5, 0, 0, 0, 5, 0, 15, 0, 20, 0, 25, 0 ],
                     "lengths": [ 20, 40 ] }
        } } },
    { "name": "alt", "attachments": {
        "arm": { "arm": { "type": "linkedmesh", "parent": "arm", "skin": "default", "path": "body" } } } }
  ],
  "events": {
    "hit": { "int": 3, "float": 0.5, "string": "pow" },
    "sound": { "audio": "beep.wav", "volume": 0.8 }
  },
  "animations": {
    "walk": {
      "slots": { "body": { "color": [ { "color": "ffffffff" }, { "time": 1, "color": "00000000" } ] } },
      "bones": {
        "body": { "rotate": [ {}, { "time": 1, "angle": 90 } ] },
        "arm": { "translate": [ { "curve": "stepped" }, { "time": 0.5, "x": 10 } ] }
      },
      "deform": { "default": { "arm": { "arm": [ {}, { "time": 1, "offset": 2, "vertices": [ 5, 5 ] } ] } } },
      "drawOrder": [ { "time": 0.5, "offsets": [ { "slot": "body", "offset": 1 } ] } ],
      "events": [ { "time": 0.5, "name": "hit" }, { "time": 1, "name": "sound", "int": 7 } ]
    },
    "jump": {
      "slots": { "arm": { "attachment": [ { "name": null }, { "time": 0.25, "name": "arm" } ] } },
      "bones": { "body": { "translate": [ {}, { "time": 0.5, "y": 20, "curve": 0.25, "c3": 0.75 }, { "time": 1 } ] } },
      "ik": { "aim": [ { "mix": 0 }, { "time": 1, "mix": 1, "bendPositive": false } ] }
    }
  }
})";

// Writes the binary form field by field in the order the reader consumes it; the stream has no
// tags, so a missing or extra write shifts every later field. Names after the header are varint
// refs into the string table: 0 stands for none, n for the table's n-th entry.
std::vector<unsigned char> fixtureBinary() {
    BinaryWriter w;
    // Header and string table: 1 body, 2 arm, 3 trail, 4 alt, 5 default, 6 hit, 7 sound.
    w.str("fixture");
    w.str("3.8.99");
    // Bounds x, y, width, height; the JSON gives only width 40 and height 30.
    w.floats({0, 0, 40, 30});
    w.boolean(false);
    // Seven strings, matching the list written next.
    w.varint(7);
    for (const char* s : {"body", "arm", "trail", "alt", "default", "hit", "sound"}) w.str(s);
    // Bones.
    w.varint(3);
    w.str("root");
    // Root writes no parent index. The eight floats run rotation, x, y, scaleX, scaleY, shearX,
    // shearY, length, as body's y 10 in third place and arm's x 20 in second show.
    w.floats({0, 0, 0, 1, 1, 0, 0, 0});
    w.varint(0);
    w.boolean(false);
    w.str("body");
    // Parent index: body hangs from bone 0 (root), arm from bone 1 (body).
    w.varint(0);
    w.floats({0, 0, 10, 1, 1, 0, 0, 20});
    w.varint(0);
    w.boolean(false);
    w.str("arm");
    w.varint(1);
    w.floats({0, 20, 0, 1, 1, 0, 0, 10});
    w.varint(0);
    w.boolean(false);
    // Slots.
    w.varint(2);
    w.str("body");
    w.varint(1);
    // Colours are 32-bit big-endian RGBA; the arm slot's 0xff8000ff is the JSON "ff8000ff" and its
    // dark 0x00102030 is "102030".
    w.u32(0xffffffff);
    w.u32(0xffffffff);
    // Setup attachment ref 1 ("body"), then blend index 0; the arm slot writes ref 2 and blend 1
    // for the JSON's "additive".
    w.varint(1);
    w.varint(0);
    w.str("arm");
    w.varint(2);
    w.u32(0xff8000ff);
    w.u32(0x00102030);
    w.varint(2);
    w.varint(1);
    // IK, transform, path.
    w.varint(1);
    w.str("aim");
    w.varint(0);
    w.boolean(false);
    w.varint(1);
    // Bone 2 (arm) is constrained toward bone 0 (root); then the mix and a second float, bend byte
    // 1 (the JSON default, read back by the IK test), and three flags.
    w.varint(2);
    w.varint(0);
    w.floats({0, 0});
    w.byte(1);
    w.boolean(false), w.boolean(false), w.boolean(false);
    w.varint(1);
    w.str("follow");
    w.varint(1);
    w.boolean(false);
    w.varint(1);
    w.varint(2);
    // Target 1 is the body bone; the ten floats are the offsets and the four mixes, all 0.
    w.varint(1);
    w.boolean(false), w.boolean(false);
    w.floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    w.varint(1);
    w.str("rail");
    w.varint(2);
    w.boolean(false);
    w.varint(1);
    w.varint(2);
    // Target 1 is the arm slot, not the arm bone at index 2, since the JSON's path target names a
    // slot; three mode indexes and five floats follow.
    w.varint(1);
    w.varint(1), w.varint(0), w.varint(0);
    w.floats({0, 0, 0, 0, 0});
    // Default skin: slot body (region), slot arm (mesh, path).
    w.varint(2);
    w.varint(0);
    w.varint(1);
    w.varint(1), w.varint(0), w.byte(0), w.varint(0);
    // Region: rotation, x, y, scaleX, scaleY, width, height, giving the JSON's x 10, width 20 and
    // height 10.
    w.floats({0, 10, 0, 1, 1, 20, 10});
    w.u32(0xffffffff);
    w.varint(1);
    w.varint(2);
    w.varint(2), w.varint(0), w.byte(2), w.varint(0);
    w.u32(0xffffffff);
    // Mesh: vertex count 4 (eight uvs over two), the uvs, six triangle indexes of two bytes each,
    // an unweighted flag, eight vertex floats and hull 4.
    w.varint(4);
    w.floats({0, 1, 1, 1, 1, 0, 0, 0});
    w.varint(6);
    for (int index : {0, 1, 2, 2, 3, 0}) w.byte(0), w.byte(index);
    w.boolean(false);
    w.floats({0, -5, 10, -5, 10, 5, 0, 5});
    w.varint(4);
    // Type byte 4 makes "trail" a path; the flags are closed false and constant speed true, then 6
    // vertices, unweighted, twelve coordinates and one length per three vertices (20, 40).
    w.varint(3), w.varint(0), w.byte(4);
    w.boolean(false), w.boolean(true);
    w.varint(6);
    w.boolean(false);
    w.floats({-5, 0, 0, 0, 5, 0, 15, 0, 20, 0, 25, 0});
    w.floats({20, 40});
    // Skin alt: the linked mesh.
    w.varint(1);
    w.varint(4);
    // Four zero counts precede the slot list; the default skin writes none of these.
    w.varint(0), w.varint(0), w.varint(0), w.varint(0);
    w.varint(1);
    w.varint(1);
    w.varint(1);
    // Type byte 3 is the linked mesh; path ref 1 gives it the region path "body".
    w.varint(2), w.varint(0), w.byte(3), w.varint(1);
    w.u32(0xffffffff);
    // Skin ref 5 ("default") and parent ref 2 ("arm"), then true, the JSON's default for the flag.
    w.varint(5), w.varint(2);
    w.boolean(true);
    // Events.
    w.varint(2);
    w.varint(6);
    w.svarint(3);
    w.f(0.5f);
    w.str("pow");
    // A null audio path ends the "hit" record; "sound" has one, so its volume 0.8 and balance 0
    // follow.
    w.str(nullptr);
    w.varint(7);
    w.svarint(0);
    w.f(0);
    w.str("");
    w.str("beep.wav");
    w.floats({0.8f, 0});
    // Animations.
    w.varint(2);
    w.str("walk");
    w.varint(1);  // slots
    // Slot 0, one timeline of type 1 (colour), two frames; every frame but the last is followed by
    // a curve byte, 0 for linear.
    w.varint(0), w.varint(1), w.byte(1), w.varint(2);
    w.f(0), w.u32(0xffffffff), w.byte(0);
    w.f(1), w.u32(0x00000000);
    w.varint(2);  // bones
    w.varint(1), w.varint(1), w.byte(0), w.varint(2);
    w.floats({0, 0}), w.byte(0);
    w.floats({1, 90});
    // Arm translate: type 1, and curve byte 1 for the JSON's "stepped".
    w.varint(2), w.varint(1), w.byte(1), w.varint(2);
    w.floats({0, 0, 0}), w.byte(1);
    w.floats({0.5f, 10, 0});
    w.varint(0), w.varint(0), w.varint(0);  // ik, transform, path
    w.varint(1);                            // deform: default skin, slot arm, key arm
    // Skin 0, one slot (1, arm), one attachment (ref 2, arm), two frames.
    w.varint(0), w.varint(1), w.varint(1), w.varint(1), w.varint(2), w.varint(2);
    // A vertex count of 0 leaves the frame at setup; the next frame writes count 2, start 2 and
    // the floats 5, 5, matching the JSON's offset 2.
    w.f(0), w.varint(0), w.byte(0);
    w.f(1), w.varint(2), w.varint(2), w.floats({5, 5});
    w.varint(1);  // draw order
    w.f(0.5f), w.varint(1), w.varint(0), w.varint(1);
    w.varint(2);  // events
    // Event index, int, float, then false for no string override; "sound" adds volume 1 and
    // balance 0 because its data has audio.
    w.f(0.5f), w.varint(0), w.svarint(3), w.f(0.5f), w.boolean(false);
    w.f(1), w.varint(1), w.svarint(7), w.f(0), w.boolean(false), w.floats({1, 0});
    w.str("jump");
    w.varint(1);  // slots: arm attachment
    w.varint(1), w.varint(1), w.byte(0), w.varint(2);
    // Attachment frames carry no curve byte; ref 0 is the JSON's null name.
    w.f(0), w.varint(0);
    w.f(0.25f), w.varint(2);
    w.varint(1);  // bones: body translate
    w.varint(1), w.varint(1), w.byte(1), w.varint(3);
    w.floats({0, 0, 0}), w.byte(0);
    // Curve byte 2 is a bezier, followed by the four control values from curve 0.25 and c3 0.75.
    w.floats({0.5f, 0, 20}), w.byte(2), w.floats({0.25f, 0, 0.75f, 1});
    w.floats({1, 0, 0});
    w.varint(1);  // ik
    w.varint(0), w.varint(2);
    // IK frames: time, mix, a second float, bend byte, two flags, then a curve byte except on the
    // last; 0xFF is bend -1 for bendPositive false.
    w.floats({0, 0, 0}), w.byte(1), w.boolean(false), w.boolean(false), w.byte(0);
    w.floats({1, 1, 0}), w.byte(0xFF), w.boolean(false), w.boolean(false);
    w.varint(0), w.varint(0), w.varint(0), w.varint(0), w.varint(0);  // transform, path, deform, order, events
    return w.bytes;
}

// Records the page path, or an empty string when the buffer is null. Only a preset sizeFromFile is
// applied, to both width and height; no file is read here. Every page gets the address of the one
// token as renderer object, so tests can match it against what unload receives.
void RecordingTextureLoader::load(spine::AtlasPage& page, const spine::String& path) {
    loaded.push_back(path.buffer() ? path.buffer() : "");
    if (sizeFromFile) {
        page.width = sizeFromFile;
        page.height = sizeFromFile;
    }
    page.setRendererObject(&token);
}

// Keeps each pointer unload is given, in call order.
void RecordingTextureLoader::unload(void* texture) { unloaded.push_back(texture); }

namespace {
// Takes ownership of data even when it is null. On failure the reader's error is copied and no
// skeleton is made; otherwise world transforms are computed once, so world positions are readable
// straight after loading.
LoadedSkeleton finish(LoadedSkeleton loaded, spine::SkeletonData* data, const spine::String& error) {
    loaded.data.reset(data);
    if (!data) {
        loaded.error = error.buffer() ? error.buffer() : "";
        return loaded;
    }
    loaded.skeleton.reset(new spine::Skeleton(data));
    loaded.skeleton->updateWorldTransform();
    return loaded;
}
} // namespace

LoadedSkeleton loadJson(const char* json) {
    LoadedSkeleton loaded;
    // Parsed with an empty directory and no texture loader. LoadedSkeleton declares atlas first,
    // so on destruction skeleton goes first, then data, then atlas.
    loaded.atlas.reset(new spine::Atlas(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr));
    spine::SkeletonJson reader(loaded.atlas.get());
    spine::SkeletonData* data = reader.readSkeletonData(json);
    return finish(std::move(loaded), data, reader.getError());
}

LoadedSkeleton loadBinary(const std::vector<unsigned char>& bytes) {
    LoadedSkeleton loaded;
    loaded.atlas.reset(new spine::Atlas(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr));
    spine::SkeletonBinary reader(loaded.atlas.get());
    // The byte count is narrowed to int for the reader.
    spine::SkeletonData* data = reader.readSkeletonData(bytes.data(), static_cast<int>(bytes.size()));
    return finish(std::move(loaded), data, reader.getError());
}

} // namespace spine_test
