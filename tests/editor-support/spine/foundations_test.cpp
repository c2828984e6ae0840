// Strings, vectors, colours, the allocation extension, skins and
// attachment ownership.

#include "support/SpineFixtures.h"

#include <gtest/gtest.h>

#include "editor-support/spine/MeshAttachment.h"

#include <cmath>
#include <set>

using namespace spine;
using namespace spine_test;

namespace {

TEST(String, NullEmptyAndEquality) {
    // A default String has no buffer at all, while one made from "" has an empty buffer, and the
    // two compare unequal. The length constructor takes only the first 3 characters, and
    // comparison is case-sensitive.
    String none;
    EXPECT_EQ(nullptr, none.buffer());
    String empty("");
    ASSERT_NE(nullptr, empty.buffer());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_NE(none, empty);
    EXPECT_EQ(String(), none);
    EXPECT_EQ(String("abc"), String("abcdef", static_cast<size_t>(3)));
    EXPECT_NE(String("abc"), String("abC"));
    String text("a");
    // Appending text to itself reads the very buffer being grown: "a" becomes "ab", then "abab",
    // and the number 3 is appended as its digit, giving "abab3".
    text.append("b").append(text).append(3);
    EXPECT_STREQ("abab3", text.buffer());
    // Assigning a null C string returns the String to its null-buffer state.
    text = static_cast<const char*>(nullptr);
    EXPECT_EQ(nullptr, text.buffer());
    EXPECT_TRUE(String("3.8.75").startsWith("3.8."));
    EXPECT_EQ(3, String("a/b/c").lastIndexOf('/'));
}

TEST(Vector, GrowsCopiesAndRemoves) {
    Vector<String> names;
    for (int i = 0; i < 20; ++i) names.add(String("n").append(i));
    // names[0] refers into the buffer that this add may reallocate; the expected "n0" at index 20
    // shows the value survives the grow.
    names.add(names[0]);  // an element of the vector itself, across a grow
    EXPECT_EQ(21u, names.size());
    EXPECT_STREQ("n0", names[20].buffer());
    Vector<String> copy(names);
    // Removing from names must leave copy alone, which still finds "n0" at index 0.
    names.removeAt(0);
    // An index past the end is ignored: the size drops only by the first removal, from 21 to 20.
    names.removeAt(99);
    EXPECT_EQ(20u, names.size());
    EXPECT_STREQ("n1", names[0].buffer());
    EXPECT_EQ(0, copy.indexOf(String("n0")));
    // setSize can also shrink, here down to 2.
    copy.setSize(2, String());
    EXPECT_EQ(2u, copy.size());
}

TEST(Vector, SizedUpALittleAtATimeItIsCopiedALogarithmicNumberOfTimes) {
    // Each new buffer copies the whole vector: grown by exactly what is
    // asked for, 10,000 steps would copy it 10,000 times.
    auto grownTimes = [](auto step) {
        // Counts how many of the 10,000 steps changed the capacity, that is, how many new buffers
        // were made.
        Vector<float> values;
        int grown = 0;
        for (int i = 0; i < 10000; ++i) {
            const size_t capacity = values.getCapacity();
            step(values);
            grown += values.getCapacity() != capacity ? 1 : 0;
        }
        return grown;
    };
    Vector<float> pair;
    pair.add(1), pair.add(2);
    // About log(30,000) / log(1.5) = 25 new buffers at most.
    EXPECT_LE(grownTimes([](Vector<float>& v) { v.setSize(v.size() + 3, 0); }), 26);
    // Adding the pair each step ends at only 20,000 floats, so the same bound of 26 covers it.
    EXPECT_LE(grownTimes([&](Vector<float>& v) { v.addAll(pair); }), 26);
    // Sized once, as data read from a file is: no room beyond that.
    Vector<float> once;
    once.setSize(1234, 0);
    EXPECT_EQ(1234u, once.getCapacity());
}

TEST(Color, ClampKeepsNaN) {
    Color color;
    // clamp is expected to return the colour itself, pull 1.5 down to 1 and -0.25 up to 0, and
    // leave the NaN alpha as NaN.
    color.r = 1.5f, color.g = -0.25f, color.b = 0.5f, color.a = std::nanf("");
    Color& same = color.clamp();
    EXPECT_EQ(&color, &same);
    EXPECT_FLOAT_EQ(1, color.r);
    EXPECT_FLOAT_EQ(0, color.g);
    EXPECT_FLOAT_EQ(0.5f, color.b);
    EXPECT_TRUE(std::isnan(color.a));
}

// Counts what passes through the extension while installed.
class CountingExtension : public DefaultSpineExtension {
public:
    // Every block handed out is recorded as live until it is freed or moved by a realloc.
    void* _alloc(size_t size, const char* file, int line) override {
        void* p = DefaultSpineExtension::_alloc(size, file, line);
        live.insert(p);
        return p;
    }
    void* _calloc(size_t size, const char* file, int line) override {
        void* p = DefaultSpineExtension::_calloc(size, file, line);
        live.insert(p);
        return p;
    }
    // A realloc moves the block: the old address leaves live, and counts as foreign if it was
    // non-null and not live, while the new address enters live.
    void* _realloc(void* ptr, size_t size, const char* file, int line) override {
        if (ptr && !live.erase(ptr)) ++foreign;
        void* p = DefaultSpineExtension::_realloc(ptr, size, file, line);
        live.insert(p);
        return p;
    }
    // A free of any address not currently live counts as foreign, a null pointer included; freed
    // keeps every address ever freed and is never cleared.
    void _free(void* mem, const char* file, int line) override {
        if (!live.erase(mem)) ++foreign;
        freed.insert(mem);
        DefaultSpineExtension::_free(mem, file, line);
    }

    // live holds blocks allocated and not yet freed; foreign counts reallocs and frees of blocks
    // this extension did not hand out.
    std::set<void*> live, freed;
    int foreign = 0;
};

TEST(Extension, EveryAllocationAndFreeGoesThroughIt) {
    CountingExtension counting;
    SpineExtension* previous = SpineExtension::getInstance();
    AnimationState::getEmptyAnimation();  // made once per process, before counting
    // Installed only after that call, so the block the empty animation keeps for the whole process
    // is not counted as live.
    SpineExtension::setInstance(&counting);
    void* boneAddress = nullptr;
    {
        LoadedSkeleton loaded = loadBinary(fixtureBinary());
        ASSERT_TRUE(loaded.skeleton) << loaded.error;
        boneAddress = loaded.skeleton->getBones()[1];
        AnimationStateData data(loaded.data.get());
        // state is created with new and ended with destroy, not delete.
        AnimationState* state = new AnimationState(&data);
        state->setAnimation(0, "walk", true);
        state->update(0.5f);
        state->apply(*loaded.skeleton);
        state->setAnimation(0, "jump", false);
        state->destroy();
        SkeletonClipping clipping;
        EXPECT_FALSE(counting.live.empty());
    }
    SpineExtension::setInstance(previous);
    // After the scope every block allocated through counting must have been freed, and no free or
    // realloc may have touched a block it never handed out.
    EXPECT_TRUE(counting.live.empty()) << counting.live.size() << " blocks not freed";
    EXPECT_EQ(0, counting.foreign);
    // Objects are freed at the address they were allocated at.
    EXPECT_EQ(1u, counting.freed.count(boneAddress));
}

TEST(Extension, MissingFilesReadAsNothing) {
    // length starts at 7 so the test can see readFile reset it to 0 for a missing file.
    int length = 7;
    EXPECT_EQ(nullptr, SpineExtension::readFile("/no/such/file.json", &length));
    EXPECT_EQ(0, length);
    // A JSON reader with no atlas reports a missing file as null data with a non-empty error; the
    // binary reader is checked only for the null result.
    SkeletonJson json(static_cast<Atlas*>(nullptr));
    EXPECT_EQ(nullptr, json.readSkeletonDataFile("/no/such/file.json"));
    EXPECT_FALSE(json.getError().isEmpty());
    SkeletonBinary binary(static_cast<Atlas*>(nullptr));
    EXPECT_EQ(nullptr, binary.readSkeletonDataFile("/no/such/file.skel"));
}

TEST(Skin, ReferencesDecideWhenAttachmentsGo) {
    CountingExtension counting;
    SpineExtension* previous = SpineExtension::getInstance();
    SpineExtension::setInstance(&counting);
    {
        // Both skins live on the stack, so their destructors run at the end of the scope and
        // release whatever they still hold.
        Skin skin("s");
        Skin other("o");
        // Each skin entry adds one reference to the point, which is why the count reads 2 after
        // both are set.
        PointAttachment* point = new PointAttachment("p");
        skin.setAttachment(0, "p", point);
        other.setAttachment(3, "q", point);
        EXPECT_EQ(2, point->getRefCount());
        skin.removeAttachment(0, "p");
        EXPECT_EQ(1, point->getRefCount());
        EXPECT_EQ(0u, counting.freed.count(point));
        // Replacing the entry at slot 3 under name q releases the old attachment.
        other.setAttachment(3, "q", new PointAttachment("replacement"));
        EXPECT_EQ(1u, counting.freed.count(point));  // the last reference went with the entry
        // Setting null at the highest slot index and looking up the unused slot 99 must not fail,
        // and the lookup gives null.
        skin.setAttachment(Skin::MaxSlotIndex, "far", nullptr);
        EXPECT_EQ(nullptr, skin.getAttachment(99, "p"));

        Vector<String> names;
        // findNamesForSlot appends to names; slot 900 has no entries and adds nothing, which
        // leaves only "q".
        other.findNamesForSlot(3, names);
        other.findNamesForSlot(900, names);
        ASSERT_EQ(1u, names.size());
        EXPECT_STREQ("q", names[0].buffer());
    }
    SpineExtension::setInstance(previous);
    EXPECT_TRUE(counting.live.empty());
}

TEST(Skin, ASlotKeepsWhatItShowsUntilItLetsGo) {
    CountingExtension counting;
    SpineExtension* previous = SpineExtension::getInstance();
    SpineExtension::setInstance(&counting);
    {
        LoadedSkeleton loaded = loadJson();
        ASSERT_TRUE(loaded.data);
        Skin* skin = loaded.data->getDefaultSkin();
        Slot* body = loaded.skeleton->findSlot("body");
        Attachment* shown = body->getAttachment();
        ASSERT_NE(nullptr, shown);
        EXPECT_EQ(2, shown->getRefCount());  // the skin's and the slot's
        // Removing the skin's entry drops only the skin's reference; the slot's reference keeps
        // the attachment alive and shown.
        skin->removeAttachment(0, "body");
        EXPECT_EQ(0u, counting.freed.count(shown));
        EXPECT_EQ(shown, body->getAttachment());
        // Shown again after a setup pose: nothing else holds it now.
        body->setToSetupPose();
        // After the setup pose the slot shows nothing, and dropping its reference, the last one,
        // frees the attachment.
        EXPECT_EQ(nullptr, body->getAttachment());
        EXPECT_EQ(1u, counting.freed.count(shown));

        // An attachment of no skin lives while a slot shows it, and the
        // skeleton's end lets it go.
        Attachment* loose = new PointAttachment("loose");
        body->setAttachment(loose);
        // Setting the same attachment twice counts it once, so the reference count stays at 1.
        body->setAttachment(loose);
        EXPECT_EQ(1, loose->getRefCount());
        // Destroying the skeleton drops the slot's reference, which frees loose.
        loaded.skeleton.reset();
        EXPECT_EQ(1u, counting.freed.count(loose));
    }
    SpineExtension::setInstance(previous);
    EXPECT_TRUE(counting.live.empty());
}

TEST(Skin, ADeformAttachmentLivesAsLongAsWhatTakesItsKeys) {
    CountingExtension counting;
    SpineExtension* previous = SpineExtension::getInstance();
    SpineExtension::setInstance(&counting);
    {
        Skin skin("s");
        MeshAttachment* original = new MeshAttachment("m");
        skin.setAttachment(0, "m", original);
        // A copy takes the original's deform keys, so it holds the original.
        Attachment* copy = original->copy();
        // The test takes a reference on the copy itself, so the release below accounts for it.
        copy->reference();
        EXPECT_EQ(original, static_cast<MeshAttachment*>(copy)->getDeformAttachment());
        // With the skin entry gone, only the copy's hold keeps the original alive.
        skin.removeAttachment(0, "m");
        EXPECT_EQ(0u, counting.freed.count(original));
        // Releasing the copy's only reference frees the copy, and with it the last hold on the
        // original.
        Attachment::release(copy);
        EXPECT_EQ(1u, counting.freed.count(original));

        // Deform chains that would lead back to themselves are refused.
        MeshAttachment* a = new MeshAttachment("a");
        MeshAttachment* b = new MeshAttachment("b");
        a->reference();
        b->reference();
        // a now holds b, which takes b to 2 references.
        a->setDeformAttachment(b);
        // Letting b point at a would close the loop a, b, a, so it is refused and b keeps itself
        // as its deform attachment.
        b->setDeformAttachment(a);
        EXPECT_EQ(b, b->getDeformAttachment());
        // Pointing a back at itself lets go of b, returning b's count from 2 to 1.
        a->setDeformAttachment(a);
        EXPECT_EQ(1, b->getRefCount());
        // Each release drops the single reference taken above, which frees both meshes.
        Attachment::release(a);
        Attachment::release(b);
    }
    SpineExtension::setInstance(previous);
    EXPECT_TRUE(counting.live.empty());
}

TEST(Skin, SkinsOfADataSetTakeOnlyItsOwnSkins) {
    LoadedSkeleton loaded = loadJson();
    LoadedSkeleton other = loadJson();
    ASSERT_TRUE(loaded.data && other.data);
    Skin* alt = loaded.data->findSkin("alt");
    ASSERT_NE(nullptr, alt);
    EXPECT_EQ(loaded.data.get(), alt->getSkeletonData());
    // Recorded so the test can show that refused adds leave the skin's bone list as it was.
    const size_t bones = alt->getBones().size();
    // Skins of another data set and null are refused with false and add nothing; the default skin
    // of the same data is taken and brings its body entry into alt.
    EXPECT_FALSE(alt->addSkin(other.data->getDefaultSkin()));
    EXPECT_FALSE(alt->copySkin(other.data->getDefaultSkin()));
    EXPECT_FALSE(alt->addSkin(nullptr));
    EXPECT_EQ(bones, alt->getBones().size());
    EXPECT_EQ(nullptr, alt->getAttachment(0, "body"));
    EXPECT_TRUE(alt->addSkin(loaded.data->getDefaultSkin()));
    EXPECT_NE(nullptr, alt->getAttachment(0, "body"));
    // The binary reader marks its skins too.
    LoadedSkeleton binary = loadBinary(fixtureBinary());
    ASSERT_TRUE(binary.data);
    for (Skin* skin : binary.data->getSkins()) EXPECT_EQ(binary.data.get(), skin->getSkeletonData());
}

TEST(Skin, CopySkinLinksMeshesAndCopiesTheRest) {
    LoadedSkeleton loaded = loadJson();
    ASSERT_TRUE(loaded.data);
    Skin* source = loaded.data->getDefaultSkin();
    Skin copy("copy");
    copy.copySkin(source);
    copy.addSkin(source);  // same entries again: the copies are replaced by the originals
    Skin linked("linked");
    linked.copySkin(source);
    // The arm at slot 1 is a mesh. Its copy in linked is a mesh whose parent is the source mesh
    // and whose UVs equal the source's.
    MeshAttachment* mesh = static_cast<MeshAttachment*>(source->getAttachment(1, "arm"));
    Attachment* meshCopy = linked.getAttachment(1, "arm");
    ASSERT_TRUE(meshCopy && meshCopy->getRTTI().isExactly(MeshAttachment::rtti));
    EXPECT_EQ(mesh, static_cast<MeshAttachment*>(meshCopy)->getParentMesh());
    EXPECT_EQ(mesh->getUVs(), static_cast<MeshAttachment*>(meshCopy)->getUVs());
    // A region is copied rather than linked, into a separate RegionAttachment object.
    Attachment* regionCopy = linked.getAttachment(0, "body");
    EXPECT_NE(source->getAttachment(0, "body"), regionCopy);
    EXPECT_TRUE(regionCopy->getRTTI().isExactly(RegionAttachment::rtti));
    EXPECT_EQ(source->getAttachment(1, "trail"), copy.getAttachment(1, "trail"));
    // The linked copies keep their parent alive after its data goes.
    loaded.skeleton.reset();
    loaded.data.reset();
    // With the skeleton and its data gone, the linked copy still reads the parent's 8 vertex
    // values.
    EXPECT_EQ(8u, static_cast<MeshAttachment*>(meshCopy)->getVertices().size());
    // A copy of the linked copy reports the same 8; no reference is taken on it, so it is deleted
    // directly.
    Attachment* again = meshCopy->copy();
    EXPECT_EQ(8u, static_cast<MeshAttachment*>(again)->getWorldVerticesLength());
    delete again;
}

TEST(Attachments, CopiesAreIndependent) {
    RegionAttachment region("r");
    region.setX(3);
    region.getColor().r = 2;  // copies clamp colours
    Attachment* copy = region.copy();
    ASSERT_TRUE(copy->getRTTI().isExactly(RegionAttachment::rtti));
    RegionAttachment* regionCopy = static_cast<RegionAttachment*>(copy);
    EXPECT_FLOAT_EQ(3, regionCopy->getX());
    EXPECT_FLOAT_EQ(1, regionCopy->getColor().r);
    // The copy has its own colour object, not one shared with the original.
    EXPECT_NE(&region.getColor(), &regionCopy->getColor());
    delete copy;

    // A copy takes the original's deform keys and holds the original for
    // them, so the original is counted as attachments are.
    BoundingBoxAttachment* box = new BoundingBoxAttachment("b");
    // box takes one reference here so that it can be released at the end.
    box->reference();
    box->getVertices().add(1);
    Attachment* boxCopy = box->copy();
    // The copy gets a new id but equal vertices. The box's own deform attachment is itself, and
    // the copy's points to the same box.
    EXPECT_NE(box->getId(), static_cast<BoundingBoxAttachment*>(boxCopy)->getId());
    EXPECT_EQ(box->getVertices(), static_cast<BoundingBoxAttachment*>(boxCopy)->getVertices());
    EXPECT_EQ(box, box->getDeformAttachment());
    EXPECT_EQ(box, static_cast<BoundingBoxAttachment*>(boxCopy)->getDeformAttachment());
    // Deleting the copy lets go of its hold on box, bringing the count back to the single
    // reference taken above.
    delete boxCopy;
    EXPECT_EQ(1, box->getRefCount());
    Attachment::release(box);

    MeshAttachment mesh("m");
    mesh.setParentMesh(&mesh);  // a mesh cannot be its own parent
    EXPECT_EQ(nullptr, mesh.getParentMesh());
}

} // namespace
