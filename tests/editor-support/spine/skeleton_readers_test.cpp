// The fixture skeleton through both readers: what loads, that both forms
// pose alike, and the refusals of malformed files.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace spine;
using namespace spine_test;

namespace {

// The parameter picks the reader: true loads the fixture binary and false the fixture JSON, so
// every TEST_P runs once for each form.
class FixtureReaders : public testing::TestWithParam<bool> {
protected:
    LoadedSkeleton load() { return GetParam() ? loadBinary(fixtureBinary()) : loadJson(); }
};

// Checks values that only come out right when the reader links names to objects: parents, targets,
// skins, linked meshes, events and timelines.
TEST_P(FixtureReaders, LoadsEverySection) {
    LoadedSkeleton loaded = load();
    ASSERT_TRUE(loaded.data) << loaded.error;
    SkeletonData& data = *loaded.data;
    EXPECT_STREQ("3.8.99", data.getVersion().buffer());
    EXPECT_EQ(3u, data.getBones().size());
    // The bone at index 2 has body as its parent, so bone order and parent links both carry
    // through.
    EXPECT_EQ(data.findBone("body"), data.getBones()[2]->getParent());
    EXPECT_FLOAT_EQ(20, data.findBone("body")->getLength());
    ASSERT_EQ(2u, data.getSlots().size());
    SlotData* arm = data.findSlot("arm");
    EXPECT_EQ(BlendMode_Additive, arm->getBlendMode());
    EXPECT_TRUE(arm->hasDarkColor());
    EXPECT_NEAR(0x10 / 255.0f, arm->getDarkColor().r, 1e-6);
    EXPECT_NEAR(0x30 / 255.0f, arm->getDarkColor().b, 1e-6);
    EXPECT_NEAR(0x80 / 255.0f, arm->getColor().g, 1e-6);
    // A slot with no dark color in the file reports none.
    EXPECT_FALSE(data.findSlot("body")->hasDarkColor());

    ASSERT_EQ(1u, data.getIkConstraints().size());
    EXPECT_EQ(data.findBone("root"), data.getIkConstraints()[0]->getTarget());
    EXPECT_EQ(1u, data.findTransformConstraint("follow")->getOrder());
    EXPECT_EQ(arm, data.findPathConstraint("rail")->getTarget());
    EXPECT_EQ(PositionMode_Percent, data.findPathConstraint("rail")->getPositionMode());

    ASSERT_TRUE(data.getDefaultSkin());
    // The default skin is the first entry of the skin list.
    EXPECT_EQ(data.getDefaultSkin(), data.getSkins()[0]);
    Attachment* mesh = data.getDefaultSkin()->getAttachment(1, "arm");
    ASSERT_TRUE(mesh && mesh->getRTTI().isExactly(MeshAttachment::rtti));
    MeshAttachment& parent = *static_cast<MeshAttachment*>(mesh);
    EXPECT_EQ(8, parent.getHullLength());
    // Six indices make two triangles.
    EXPECT_EQ(6u, parent.getTriangles().size());

    // The linked mesh shares the parent's geometry and deform keys but maps
    // its own region.
    Skin* alt = data.findSkin("alt");
    ASSERT_TRUE(alt);
    Attachment* linkedAttachment = alt->getAttachment(1, "arm");
    ASSERT_TRUE(linkedAttachment && linkedAttachment->getRTTI().isExactly(MeshAttachment::rtti));
    MeshAttachment& linked = *static_cast<MeshAttachment*>(linkedAttachment);
    // The linked mesh names arm as its parent and deforms with the parent's keys, so both pointers
    // lead to the default skin's mesh, and the vertex and triangle arrays compare equal.
    EXPECT_EQ(&parent, linked.getParentMesh());
    EXPECT_EQ(&parent, linked.getDeformAttachment());
    EXPECT_EQ(parent.getVertices(), linked.getVertices());
    EXPECT_EQ(parent.getTriangles(), linked.getTriangles());
    // Its own path, body, selects the region its UVs come from.
    EXPECT_STREQ("body", linked.getPath().buffer());
    // Region body: (0, 0) 2x4 on a 4x4 page; region UV (0, 1) is its bottom-left.
    EXPECT_FLOAT_EQ(0, linked.getUVs()[0]);
    EXPECT_FLOAT_EQ(1, linked.getUVs()[1]);
    // u 0.5 is body's right edge, 2 of the page's 4 pixels.
    EXPECT_FLOAT_EQ(0.5f, linked.getUVs()[2]);
    // The parent's region "arm" lies rotated at (2, 0): the same corner maps elsewhere.
    EXPECT_NE(linked.getUVs()[0], parent.getUVs()[0]);

    Attachment* trail = data.getDefaultSkin()->getAttachment(1, "trail");
    ASSERT_TRUE(trail && trail->getRTTI().isExactly(PathAttachment::rtti));
    // The rail path keeps both entries of its lengths array.
    EXPECT_EQ(2u, static_cast<PathAttachment*>(trail)->getLengths().size());

    EventData* hit = data.findEvent("hit");
    ASSERT_TRUE(hit);
    EXPECT_EQ(3, hit->getIntValue());
    EXPECT_STREQ("pow", hit->getStringValue().buffer());
    // An event without audio keeps a null path buffer, not an empty string.
    EXPECT_EQ(nullptr, hit->getAudioPath().buffer());
    EXPECT_STREQ("beep.wav", data.findEvent("sound")->getAudioPath().buffer());
    EXPECT_FLOAT_EQ(0.8f, data.findEvent("sound")->getVolume());

    ASSERT_EQ(2u, data.getAnimations().size());
    EXPECT_FLOAT_EQ(1, data.findAnimation("walk")->getDuration());
    EXPECT_EQ(6u, data.findAnimation("walk")->getTimelines().size());
    EXPECT_EQ(3u, data.findAnimation("jump")->getTimelines().size());
}

// The name generator labels the two instantiations Json and Binary instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(JsonAndBinary, FixtureReaders, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Binary" : "Json"; });

// Poses of every bone and slot of both loads at chosen times of both
// animations agree.
TEST(FixtureReaders, JsonAndBinaryPoseAlike) {
    // Both forms are loaded side by side, and at each time both are posed from setup before they
    // are compared.
    LoadedSkeleton json = loadJson(), binary = loadBinary(fixtureBinary());
    ASSERT_TRUE(json.skeleton) << json.error;
    ASSERT_TRUE(binary.skeleton) << binary.error;
    for (const char* name : {"walk", "jump"}) {
        Animation* a = json.data->findAnimation(name);
        Animation* b = binary.data->findAnimation(name);
        for (float time : {0.0f, 0.2f, 0.5f, 0.7f, 1.0f}) {
            json.skeleton->setToSetupPose();
            binary.skeleton->setToSetupPose();
            // Setup blend at alpha 1, with no loop and no event list, replaces the pose with the
            // animation's values at that time.
            a->apply(*json.skeleton, 0, time, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
            b->apply(*binary.skeleton, 0, time, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
            json.skeleton->updateWorldTransform();
            binary.skeleton->updateWorldTransform();
            // The fixture has 3 bones and 2 slots, the counts checked in LoadsEverySection.
            for (size_t i = 0; i < 3; ++i) {
                Bone& x = *json.skeleton->getBones()[i];
                Bone& y = *binary.skeleton->getBones()[i];
                EXPECT_FLOAT_EQ(x.getWorldX(), y.getWorldX()) << name << " " << time;
                EXPECT_FLOAT_EQ(x.getWorldY(), y.getWorldY()) << name << " " << time;
                EXPECT_FLOAT_EQ(x.getA(), y.getA()) << name << " " << time;
            }
            for (size_t i = 0; i < 2; ++i) {
                Slot& x = *json.skeleton->getSlots()[i];
                Slot& y = *binary.skeleton->getSlots()[i];
                // Slots compare whether an attachment is shown, deform values exactly, alpha, and
                // which slot is drawn at each position.
                EXPECT_EQ(x.getAttachment() != nullptr, y.getAttachment() != nullptr);
                EXPECT_EQ(x.getDeform(), y.getDeform());
                EXPECT_FLOAT_EQ(x.getColor().a, y.getColor().a);
                EXPECT_EQ(json.skeleton->getDrawOrder()[i]->getData().getIndex(),
                          binary.skeleton->getDrawOrder()[i]->getData().getIndex());
            }
        }
    }
}

// Replaces the first occurrence of `from` in the fixture JSON.
std::string fixtureWith(const std::string& from, const std::string& to) {
    // EXPECT rather than ASSERT lets the helper return a value; a missing fragment leaves the text
    // unchanged and fails the test that used it.
    std::string json = kSkeletonJson;
    size_t at = json.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) json.replace(at, from.size(), to);
    return json;
}

// Transform and path constraint timelines read alike from both forms, and
// their last keys set the animation's length. The fixture binary ends with
// jump's five empty sections (transform, path, deform, draw order, events):
// here they are written again with keys.
TEST(FixtureReaders, ConstraintTimelinesReadAlike) {
    // This text must match the fixture JSON exactly, because the new sections are spliced in right
    // after it within jump.
    const char* ik = R"("ik": { "aim": [ { "mix": 0 }, { "time": 1, "mix": 1, "bendPositive": false } ] })";
    std::string json = fixtureWith(ik, std::string(ik) + R"(,
      "transform": { "follow": [
        { "rotateMix": 0.2, "translateMix": 0.4, "scaleMix": 0.6, "shearMix": 0.8, "curve": "stepped" },
        { "time": 1.5, "rotateMix": 1, "translateMix": 1, "scaleMix": 1, "shearMix": 1 } ] },
      "path": { "rail": {
        "position": [ { "position": 0.1 }, { "time": 1, "position": 0.3 } ],
        "spacing": [ { "spacing": 2 }, { "time": 1, "spacing": 4 } ],
        "mix": [ { "rotateMix": 0.5, "translateMix": 0.25 }, { "time": 2, "rotateMix": 1, "translateMix": 0.75 } ] } })");
    // The five trailing zero counts are checked, cut off, and then rewritten below with the keyed
    // sections in their place.
    std::vector<unsigned char> bytes = fixtureBinary();
    ASSERT_EQ(std::vector<unsigned char>(5, 0), std::vector<unsigned char>(bytes.end() - 5, bytes.end()));
    bytes.resize(bytes.size() - 5);
    BinaryWriter w;
    w.varint(1), w.varint(0), w.varint(2);  // transform "follow", 2 keys
    // A frame is its time and then its four mixes; a curve byte follows every frame but the last,
    // and 1 here marks stepped, as in the JSON.
    w.floats({0, 0.2f, 0.4f, 0.6f, 0.8f}), w.byte(1);
    w.floats({1.5f, 1, 1, 1, 1});
    w.varint(1), w.varint(0), w.varint(3);  // path "rail", 3 timelines
    // Each path timeline is a type byte, a frame count, and frames of time and values: 0 is
    // position, 1 spacing and 2 the two mixes, with curve byte 0 between frames where the JSON
    // gives no curve.
    w.byte(0), w.varint(2), w.floats({0, 0.1f}), w.byte(0), w.floats({1, 0.3f});
    w.byte(1), w.varint(2), w.floats({0, 2}), w.byte(0), w.floats({1, 4});
    w.byte(2), w.varint(2), w.floats({0, 0.5f, 0.25f}), w.byte(0), w.floats({2, 1, 0.75f});
    w.varint(0), w.varint(0), w.varint(0);  // deform, draw order, events
    bytes.insert(bytes.end(), w.bytes.begin(), w.bytes.end());

    // Both loads go through the same checks, and a failure names its form.
    LoadedSkeleton fromJson = loadJson(json.c_str()), fromBinary = loadBinary(bytes);
    for (LoadedSkeleton* loaded : {&fromJson, &fromBinary}) {
        const char* form = loaded == &fromJson ? "json" : "binary";
        ASSERT_TRUE(loaded->skeleton) << form << ": " << loaded->error;
        Animation* jump = loaded->data->findAnimation("jump");
        // The path mix's last key at time 2 is the latest in any timeline, so it sets jump's
        // duration.
        EXPECT_FLOAT_EQ(2, jump->getDuration()) << form;
        // Jump's three timelines, plus one transform timeline and three path timelines.
        EXPECT_EQ(3u + 4u, jump->getTimelines().size()) << form;
        TransformConstraint* follow = loaded->skeleton->findTransformConstraint("follow");
        PathConstraint* rail = loaded->skeleton->findPathConstraint("rail");
        jump->apply(*loaded->skeleton, 0, 0.5f, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
        EXPECT_NEAR(0.2f, follow->getRotateMix(), 1e-6) << form;  // stepped: the first key holds
        EXPECT_NEAR(0.8f, follow->getShearMix(), 1e-6) << form;
        // At 0.5 the linear keys interpolate: position 0.1 to 0.3 over one second gives 0.2 and
        // spacing 2 to 4 gives 3, while over two seconds the rotate mix 0.5 to 1 gives 0.625 and
        // the translate mix 0.25 to 0.75 gives 0.375.
        EXPECT_NEAR(0.2f, rail->getPosition(), 1e-6) << form;
        EXPECT_NEAR(3, rail->getSpacing(), 1e-6) << form;
        EXPECT_NEAR(0.625f, rail->getRotateMix(), 1e-6) << form;
        EXPECT_NEAR(0.375f, rail->getTranslateMix(), 1e-6) << form;
        // At 1.75 the transform keys are past their last at 1.5 and hold 1, and the path position
        // and spacing are past theirs at 1 and hold 0.3 and 4.
        jump->apply(*loaded->skeleton, 0, 1.75f, false, nullptr, 1, MixBlend_Setup, MixDirection_In);
        EXPECT_NEAR(1, follow->getTranslateMix(), 1e-6) << form;
        EXPECT_NEAR(0.3f, rail->getPosition(), 1e-6) << form;
        EXPECT_NEAR(4, rail->getSpacing(), 1e-6) << form;
    }
}

// Each case changes one fragment of the fixture or gives a bare document; the reader must return
// no data and an error that contains the phrase, matched as a substring.
TEST(JsonReader, RefusesMalformedSkeletons) {
    const struct {
        std::string json;
        const char* error;
    } cases[] = {
        {"", "Invalid JSON"},
        {"[1, 2]", "not an object"},
        {std::string(kSkeletonJson).substr(0, 400), "Invalid JSON"},
        {fixtureWith("\"parent\": \"root\"", "\"parent\": \"nobody\""), "Parent bone not found"},
        {fixtureWith("\"bone\": \"arm\"", "\"bone\": \"leg\""), "Slot bone not found"},
        {fixtureWith("\"3.8.99\"", "\"4.0.64\""), "Unsupported skeleton version"},
        {fixtureWith("\"ff8000ff\"", "\"ff80zzff\""), "Invalid slot color"},
        {fixtureWith("\"target\": \"root\"", "\"target\": \"ghost\""), "IK target bone not found"},
        {fixtureWith("\"type\": \"path\"", "\"type\": \"spline\""), "Unknown attachment type"},
        {fixtureWith("\"path\": \"body\"", "\"path\": \"nowhere\""), "Region not found"},
        {fixtureWith("\"parent\": \"arm\"", "\"parent\": \"leg\""), "Parent mesh not found"},
        {fixtureWith("\"triangles\": [ 0, 1, 2, 2, 3, 0 ]", "\"triangles\": [ 0, 1, 2, 2, 3, 9 ]"),
         "triangle index out of range"},
        {fixtureWith("\"offset\": 2,", "\"offset\": 7,"), "Deform vertices out of range"},
        {fixtureWith("\"offset\": 1 }", "\"offset\": 5 }"), "Invalid draw order"},
        {fixtureWith("\"rotate\": [", "\"wobble\": ["), "Unknown bone timeline type"},
        {fixtureWith("\"name\": \"hit\" }", "\"name\": \"miss\" }"), "Event not found"},
        {fixtureWith("\"vertexCount\": 6", "\"vertexCount\": 600000"), "Invalid vertex count"},
        {fixtureWith("\"skins\": [", "\"skins\": {\"x\": [") , "Invalid JSON"},
        {"{\"skins\": {\"default\": {}}}", "not an array"},
    };
    for (const auto& c : cases) {
        LoadedSkeleton loaded = loadJson(c.json.c_str());
        EXPECT_FALSE(loaded.data) << c.error;
        EXPECT_NE(std::string::npos, loaded.error.find(c.error)) << "expected \"" << c.error << "\", got \"" << loaded.error << "\"";
    }
}

// Samples every seventh prefix, from empty up to short of the whole text; each gets a fresh atlas
// and reader, and must give null data and a non-empty error.
TEST(JsonReader, EveryTruncationIsRefused) {
    std::string json = kSkeletonJson;
    for (size_t length = 0; length < json.size() - 1; length += 7) {
        Atlas atlas(kAtlas, static_cast<int>(std::strlen(kAtlas)), "", nullptr);
        SkeletonJson reader(&atlas);
        SkeletonData* data = reader.readSkeletonData(json.data(), length);
        EXPECT_FALSE(data) << length;
        // Deleting a null result does nothing, so no branch is needed.
        delete data;
        EXPECT_FALSE(reader.getError().isEmpty());
    }
}

// 200000 nested arrays: either outcome is accepted, as long as the reader returns and a refusal
// carries a message.
TEST(JsonReader, DeepNestingIsAnErrorNotACrash) {
    std::string json = "{\"bones\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    LoadedSkeleton loaded = loadJson(json.c_str());
    EXPECT_TRUE(loaded.data || !loaded.error.empty());
}

// Every proper prefix of the binary, down to the empty one, must be refused with a message.
TEST(BinaryReader, EveryTruncationIsRefused) {
    std::vector<unsigned char> bytes = fixtureBinary();
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + static_cast<long>(length));
        LoadedSkeleton loaded = loadBinary(prefix);
        EXPECT_FALSE(loaded.data) << length;
        EXPECT_FALSE(loaded.error.empty()) << length;
    }
}

// Every byte replaced by values that stress counts, indexes and types: the
// reader may accept or refuse, but never reads out of bounds (run under
// AddressSanitizer) or poses wrongly sized data.
TEST(BinaryReader, CorruptedBytesNeverCrash) {
    std::vector<unsigned char> bytes = fixtureBinary();
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
            std::vector<unsigned char> corrupt = bytes;
            corrupt[i] = value;
            LoadedSkeleton loaded = loadBinary(corrupt);
            if (!loaded.skeleton) continue;
            for (Animation* animation : loaded.data->getAnimations()) {
                animation->apply(*loaded.skeleton, 0, 0.6f, true, nullptr, 1, MixBlend_Setup, MixDirection_In);
                loaded.skeleton->updateWorldTransform();
            }
        }
    }
}

TEST(BinaryReader, RefusesMalformedData) {
    std::vector<unsigned char> good = fixtureBinary();
    // Overwrites with.size() bytes at the offset and keeps the length, since it erases and inserts
    // the same count.
    auto patched = [&](size_t at, std::vector<unsigned char> with) {
        std::vector<unsigned char> bytes = good;
        bytes.erase(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + with.size()));
        bytes.insert(bytes.begin() + static_cast<long>(at), with.begin(), with.end());
        return bytes;
    };
    // Offsets in the fixture: version string at 8, string-table count at 32.
    const struct {
        std::vector<unsigned char> bytes;
        const char* error;
    } cases[] = {
        {patched(8, {0x07, '3', '.', '7', '.', '9', '9'}), "Unsupported skeleton version"},
        {patched(9, {'4'}), "Unsupported skeleton version"},
        {patched(32, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "Truncated"},
        {{0x00}, "Truncated"},
    };
    for (const auto& c : cases) {
        LoadedSkeleton loaded = loadBinary(c.bytes);
        EXPECT_FALSE(loaded.data) << c.error;
        EXPECT_NE(std::string::npos, loaded.error.find(c.error)) << "expected \"" << c.error << "\", got \"" << loaded.error << "\"";
    }
}

// "3.8.75" layouts are the 3.8 layout: accepted like any 3.8.x.
TEST(BinaryReader, Accepts3875) {
    // The version's characters start at 9, after its length byte, so 13 and 14 hold the last two
    // digits of 3.8.99.
    std::vector<unsigned char> bytes = fixtureBinary();
    ASSERT_EQ('9', bytes[13]);
    bytes[13] = '7';
    bytes[14] = '5';
    LoadedSkeleton loaded = loadBinary(bytes);
    ASSERT_TRUE(loaded.data) << loaded.error;
    EXPECT_STREQ("3.8.75", loaded.data->getVersion().buffer());
}

// A short file whose deform keys would each copy a large vertex list runs
// out of budget instead of memory.
TEST(BinaryReader, AmplifyingDeformKeysAreRefused) {
    // A hand-built binary with bones, slots, a 100000-vertex attachment and an animation of 200000
    // deform frames.
    BinaryWriter w;
    w.str(nullptr), w.str("3.8.99"), w.floats({0, 0, 0, 0}), w.boolean(false);
    w.varint(1), w.str("box");
    w.varint(1), w.str("root"), w.floats({0, 0, 0, 1, 1, 0, 0, 0}), w.varint(0), w.boolean(false);
    w.varint(1), w.str("slot"), w.varint(0), w.u32(0xffffffff), w.u32(0xffffffff), w.varint(0), w.varint(0);
    w.varint(0), w.varint(0), w.varint(0);
    const uint32_t vertexCount = 100000;  // 800 KB of vertices
    w.varint(1), w.varint(0), w.varint(1), w.varint(1), w.varint(0), w.byte(1), w.varint(vertexCount);
    w.boolean(false);
    // Two floats per vertex at 4 bytes each: 200000 floats, the 800 KB.
    for (uint32_t i = 0; i < vertexCount * 2; ++i) w.f(1);
    w.varint(0), w.varint(0);
    w.varint(1), w.str("a"), w.varint(0), w.varint(0), w.varint(0), w.varint(0), w.varint(0);
    const uint32_t frames = 200000;  // each 6 bytes, each a copy of 800 KB
    w.varint(1), w.varint(0), w.varint(1), w.varint(0), w.varint(1), w.varint(1), w.varint(frames);
    for (uint32_t i = 0; i < frames; ++i) w.f(static_cast<float>(i)), w.varint(0), w.byte(0);
    w.varint(0), w.varint(0);
    // The file holds about 0.8 MB of vertices and 1.2 MB of frames, but copying the vertices for
    // every frame would take 200000 times 800 KB, about 160 GB; the reader must refuse it with an
    // error that names the size.
    LoadedSkeleton loaded = loadBinary(w.bytes);
    EXPECT_FALSE(loaded.data);
    EXPECT_NE(std::string::npos, loaded.error.find("too large")) << loaded.error;
}

} // namespace
