// Mesh, region, path and point attachments from the scripts: values that
// are stored and read back (as 32-bit floats), texture coordinates and
// offsets recomputed only on request, parents checked by class, colours
// that live inside their attachment, and copies owned by the script
// objects that receive them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editor-support/spine-support/KeelExtension.h"
#include "SpineRuntimeFixture.h"

namespace keeltest {
namespace {

using testing::HasSubstr;

// Counts the runtime's frees at watched addresses while the bindings go on
// unbinding what is freed.
class FreeCounter {
public:
    // Installs a captureless lambda that reaches this counter through the static `_active`,
    // because a lambda passed as a callback cannot capture `this`. Each free is counted only for
    // an address registered by `watch` and is then passed on to the callback that was installed
    // before, so the bindings still unbind what the runtime frees. Only one counter can be live at
    // a time: a second one would take over `_active`, and the first one's destructor would then
    // clear it.
    FreeCounter() : _previous(spine::getObjectDisposeCallback()) {
        _active = this;
        spine::setObjectDisposeCallback([](void* address) {
            if (_active != nullptr && _active->_counts.count(address) != 0) {
                ++_active->_counts[address];
            }
            if (_active != nullptr && _active->_previous != nullptr) {
                _active->_previous(address);
            }
        });
    }
    // Puts the earlier callback back before clearing `_active`, so the lambda is no longer
    // installed by the time the pointer goes null.
    ~FreeCounter() {
        spine::setObjectDisposeCallback(_previous);
        _active = nullptr;
    }
    // Copies are refused because `_active` points at this exact instance and each copy's
    // destructor would restore the callback again.
    FreeCounter(const FreeCounter&) = delete;
    FreeCounter& operator=(const FreeCounter&) = delete;

    // Registers an address with a count of zero; watching the same address again resets its count.
    void watch(const void* address) { _counts[address] = 0; }
    // `at` throws `std::out_of_range` for an address that was never watched, so a typo in a test
    // fails loudly instead of reading zero.
    int count(const void* address) const { return _counts.at(address); }

private:
    // This static pointer is the only route from the captureless callback to the live counter's
    // map and to the previous callback.
    static inline FreeCounter* _active = nullptr;
    spine::ObjectDisposeCallback _previous;
    std::map<const void*, int> _counts;
};

class SpineAttachmentKinds : public SpineRuntimeFixture {
protected:
    // The casts are static, so an attachment of the wrong kind is not caught here; the ASSERTs
    // catch only a missing one, and a fatal failure in SetUp skips the test body. The path, point
    // and slot objects are published without any null check, under the script names the tests use.
    void SetUp() override {
        SpineRuntimeFixture::SetUp();
        mesh = static_cast<spine::MeshAttachment*>(attachment("mesh", "mesh"));
        linked = static_cast<spine::MeshAttachment*>(attachment("mesh", "linked"));
        region = static_cast<spine::RegionAttachment*>(attachment("blue", "blue"));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(linked, nullptr);
        ASSERT_NE(region, nullptr);
        publish("mesh", mesh);
        publish("linked", linked);
        publish("region", region);
        publish("path", attachment("rail", "rail"));
        publish("point", attachment("point", "point"));
        publish("slot", skeleton->findSlot("blue"));
    }

    spine::MeshAttachment* mesh = nullptr;
    spine::MeshAttachment* linked = nullptr;
    spine::RegionAttachment* region = nullptr;
};

TEST_F(SpineAttachmentKinds, ObjectsHaveTheClassOfTheirKind) {
    EXPECT_TRUE(eval("mesh instanceof spine.MeshAttachment && mesh instanceof spine.VertexAttachment && "
                     "mesh instanceof spine.Attachment")
                    .toBoolean());
    EXPECT_TRUE(eval("region instanceof spine.RegionAttachment && path instanceof spine.PathAttachment && "
                     "point instanceof spine.PointAttachment")
                    .toBoolean());
}

// Each case runs in the same script context, and a later case may overwrite what an earlier one
// set. Floats come back widened from 32 bits, so 0.1 reads 0.10000000149011612. Integers are
// truncated toward zero, so 90.7 reads 90 and -3.9 reads -3. In the flags, a non-empty string is
// true (`'false'` reads true) while 0.5 reads false. A refused string, NaN or undefined leaves the
// value set just before it.
TEST_F(SpineAttachmentKinds, SettersStoreWhatTheirTypeWordsConvert) {
    struct Case {
        const char* code;  // sets, then reads back
        const char* json;  // the value read, as JSON
        const char* error; // the message, or null
    };
    const Case cases[] = {
        {"mesh.setRegionU(0.25); mesh.getRegionU()", "0.25", nullptr},
        {"mesh.setWidth(0.1); mesh.getWidth()", "0.10000000149011612", nullptr},
        {"mesh.setRegionDegrees(90.7); mesh.getRegionDegrees()", "90", nullptr},
        {"mesh.setRegionDegrees(true); mesh.getRegionDegrees()", "1", nullptr},
        {"mesh.setRegionDegrees(5); mesh.setRegionDegrees('90'); mesh.getRegionDegrees()", "5",
         "js_keel_spine_MeshAttachment_setRegionDegrees : Error processing arguments"},
        {"mesh.setHullLength(-3.9); mesh.getHullLength()", "-3", nullptr},
        {"mesh.setRegionRotate('false'); mesh.getRegionRotate()", "true", nullptr},
        {"mesh.setRegionRotate(0.5); mesh.getRegionRotate()", "false", nullptr},
        {"mesh.setPath(undefined); mesh.getPath()", "\"undefined\"", nullptr},
        {"mesh.setPath(''); mesh.getPath()", "\"\"", nullptr},
        {"region.setPath(12); region.getPath()", "\"12\"", nullptr},
        {"region.setWidth(3); region.setWidth('5'); region.getWidth()", "3",
         "js_keel_spine_RegionAttachment_setWidth : Error processing arguments"},
        {"region.setWidth(3); region.setWidth(undefined); region.getWidth()", "3",
         "js_keel_spine_RegionAttachment_setWidth : Error processing arguments"},
        {"region.setWidth(3); region.setWidth(NaN); region.getWidth()", "3",
         "js_keel_spine_RegionAttachment_setWidth : Error processing arguments"},
        {"region.setRotation(0.1); region.getRotation()", "0.10000000149011612", nullptr},
        {"path.setClosed(1); path.isClosed()", "true", nullptr},
        {"path.setClosed(0.5); path.isClosed()", "false", nullptr},
        {"path.setClosed(''); path.isClosed()", "false", nullptr},
        {"path.setClosed({}); path.isClosed()", "true", nullptr},
        {"path.setClosed(true); path.setClosed(); path.isClosed()", "true",
         "): wrong number of arguments: 0, was expecting 1"},
        {"point.setRotation(45); point.getRotation()", "45", nullptr},
        {"point.setX(2); point.setX(NaN); point.getX()", "2",
         "js_keel_spine_PointAttachment_setX : Error processing arguments"},
        {"point.setX(2); point.setX('1'); point.getX()", "2",
         "js_keel_spine_PointAttachment_setX : Error processing arguments"},
        {"point.getX(0)", "undefined", "): wrong number of arguments: 1, was expecting 0"},
        {"region.getX(1)", "undefined", "): wrong number of arguments: 1, was expecting 0"},
    };
    // `stderrOf` evaluates the code, captures whatever is printed to stderr and stores the script
    // result; `readBack` renders that result as JSON. When no error is expected, any stderr output
    // at all fails the case.
    for (const Case& c : cases) {
        se::Value result;
        const std::string err = stderrOf(c.code, &result);
        const std::string got = readBack(result);
        EXPECT_EQ(got, c.json) << c.code;
        if (c.error != nullptr) {
            EXPECT_THAT(err, HasSubstr(c.error)) << c.code;
        } else {
            EXPECT_EQ(err, "") << c.code;
        }
    }
}

// With u 0 to 0.5 and v 0 to 0.5, the 0-degree result maps each region UV (ru, rv) to (ru·0.5,
// rv·0.5); for example (1, 1) becomes (0.5, 0.5). The 45-degree case gives the same numbers as 0
// degrees.
TEST_F(SpineAttachmentKinds, MeshUVsFollowTheRegionOnlyAfterUpdateUVs) {
    eval("mesh.setRegionU(0); mesh.setRegionV(0); mesh.setRegionU2(0.5); mesh.setRegionV2(0.5);"
         "mesh.setRegionWidth(2); mesh.setRegionHeight(2); mesh.setRegionOriginalWidth(2);"
         "mesh.setRegionOriginalHeight(2); mesh.setRegionOffsetX(0); mesh.setRegionOffsetY(0);");
    EXPECT_EQ(json("mesh.getRegionUVs()"), "[0,1,1,1,1,0,0,0]");
    // The region UVs (0, 1) (1, 1) (1, 0) (0, 0) in a 2x2 region at the page's
    // top left corner, the page 4x4, at each rotation.
    const struct {
        int degrees;
        const char* uvs;
    } cases[] = {
        {0, "[0,0.5,0.5,0.5,0.5,0,0,0]"},
        {90, "[0.5,0.5,0.5,0,0,0,0,0.5]"},
        {180, "[0.5,0,0,0,0,0.5,0.5,0.5]"},
        {270, "[0,0,0,0.5,0.5,0.5,0.5,0]"},
        {45, "[0,0.5,0.5,0.5,0.5,0,0,0]"},
    };
    for (const auto& c : cases) {
        // Changing the degrees alone must leave the UVs as they were; only `updateUVs` recomputes
        // them.
        const std::string before = json("mesh.getUVs()");
        eval("mesh.setRegionDegrees(" + std::to_string(c.degrees) + ")");
        EXPECT_EQ(json("mesh.getUVs()"), before) << "recomputed before updateUVs at " << c.degrees;
        // The rotate flag is expected to make no difference: both values must produce the same UVs
        // for the given degrees.
        for (const char* rotate : {"false", "true"}) {
            eval(std::string("mesh.setRegionRotate(") + rotate + "); mesh.updateUVs()");
            EXPECT_EQ(json("mesh.getUVs()"), c.uvs) << c.degrees << " rotate " << rotate;
        }
        // Resets to 0 degrees so the next case starts from the 0-degree UVs. The arity check
        // afterwards confirms that a refused `updateUVs(1)` does not recompute anything.
        eval("mesh.setRegionDegrees(0); mesh.updateUVs()");
        const std::string settled = json("mesh.getUVs()");
        EXPECT_THAT(stderrOf("mesh.updateUVs(1)"), HasSubstr("): wrong number of arguments: 1, was expecting 0"));
        EXPECT_EQ(json("mesh.getUVs()"), settled);
    }
    // Each `getTriangles` call returns a new array, so writing 9 into one leaves the mesh's own
    // index 0 unchanged.
    EXPECT_TRUE(eval("mesh.getTriangles() !== mesh.getTriangles()").toBoolean());
    EXPECT_EQ(json("mesh.getTriangles()"), "[0,1,2,2,3,0]");
    EXPECT_EQ(json("(function () { var t = mesh.getTriangles(); t[0] = 9; return mesh.getTriangles()[0]; })()"), "0");
}

// The offsets must stay stale after `setX` and change only once `updateOffset` runs. The mapping
// then subtracts 15 from the even (x) entries and leaves the odd (y) entries alone.
TEST_F(SpineAttachmentKinds, RegionOffsetsFollowThePlacementOnlyAfterUpdateOffset) {
    const std::string before = json("region.getOffset()");
    eval("region.setX(5)");
    EXPECT_EQ(eval("region.getX()").toNumber(), 5);
    EXPECT_EQ(json("region.getOffset()"), before);
    eval("region.updateOffset()");
    // The setup offsets moved by 15 along x (the region sat at -10).
    EXPECT_EQ(json("region.getOffset().map(function (v, i) { return i % 2 ? v : v - 15; })"), before);

    // `setUVs` needs five arguments, the fifth being the rotate flag; a short call or a string
    // coordinate is refused and the UVs are kept.
    const std::string uvs = json("region.getUVs()");
    EXPECT_THAT(stderrOf("region.setUVs(0, 0, 1, 1)"), HasSubstr("): wrong number of arguments: 4, was expecting 5"));
    EXPECT_THAT(stderrOf("region.setUVs(0, 0, 1, '1', true)"),
                HasSubstr("js_keel_spine_RegionAttachment_setUVs : Error processing arguments"));
    EXPECT_EQ(json("region.getUVs()"), uvs);
    eval("region.setUVs(0, 0, 1, 1, 0)");
    EXPECT_EQ(json("region.getUVs()"), "[1,1,0,1,0,0,1,0]");
    // A truthy fifth argument such as 'yes' selects the rotated corner order, which differs from
    // the order given for 0.
    eval("region.setUVs(0, 0, 1, 1, 'yes')");
    EXPECT_EQ(json("region.getUVs()"), "[1,0,1,1,0,1,0,0]");
    EXPECT_TRUE(eval("region.getUVs() !== region.getUVs()").toBoolean());
}

// `setParentMesh` accepts only a MeshAttachment or null. A number, a region, a slot, a plain
// object and a string are all refused, and the native parent stays `mesh`. Clearing the parent
// does not alter the linked mesh's triangles.
TEST_F(SpineAttachmentKinds, ParentMeshesAreMeshesOrNull) {
    EXPECT_TRUE(eval("linked.getParentMesh() === mesh").toBoolean());
    EXPECT_TRUE(eval("mesh.getParentMesh() === null").toBoolean());
    const std::string triangles = json("linked.getTriangles()");
    for (const char* bad : {"5", "region", "slot", "{}", "'mesh'"}) {
        EXPECT_THAT(stderrOf(std::string("linked.setParentMesh(") + bad + ")"),
                    HasSubstr("js_keel_spine_MeshAttachment_setParentMesh : Error processing arguments"))
            << bad;
        EXPECT_EQ(linked->getParentMesh(), mesh) << bad;
    }
    eval("linked.setParentMesh(null)");
    EXPECT_TRUE(eval("linked.getParentMesh() === null").toBoolean());
    EXPECT_EQ(json("linked.getTriangles()"), triangles);
    eval("linked.setParentMesh(mesh)");
    EXPECT_EQ(linked->getParentMesh(), mesh);
}

TEST_F(SpineAttachmentKinds, LinkedMeshesAndCopiesKeepTheirParentAndClampTheirColour) {
    // `g` is set to 2 on the source, and the source keeps 2, but the linked mesh and the copy read
    // 1. A new linked mesh made from `linked` points at `mesh`, not at `linked`. A copy of a mesh
    // that has no parent has a null parent.
    eval("mesh.getColor().g = 2; var fromMesh = mesh.newLinkedMesh(); var fromLinked = linked.newLinkedMesh();"
         "var meshCopy = mesh.copy(); var linkedCopy = linked.copy();");
    EXPECT_TRUE(eval("fromMesh instanceof spine.MeshAttachment && fromMesh.getParentMesh() === mesh").toBoolean());
    EXPECT_TRUE(eval("fromLinked.getParentMesh() === mesh && linkedCopy.getParentMesh() === mesh").toBoolean());
    EXPECT_TRUE(eval("meshCopy instanceof spine.MeshAttachment && meshCopy.getParentMesh() === null").toBoolean());
    EXPECT_EQ(eval("mesh.getColor().g").toNumber(), 2);
    EXPECT_EQ(eval("fromMesh.getColor().g").toNumber(), 1);
    EXPECT_EQ(eval("meshCopy.getColor().g").toNumber(), 1);
    EXPECT_EQ(json("meshCopy.getTriangles()"), json("mesh.getTriangles()"));

    // The region copy gets its own colour object: the 2 written to the source reads back as 1 on
    // the copy, and writing blue on the copy does not reach the source.
    eval("region.getColor().r = 2; var regionCopy = region.copy();");
    EXPECT_TRUE(eval("regionCopy instanceof spine.RegionAttachment").toBoolean());
    EXPECT_TRUE(eval("regionCopy.getColor() !== region.getColor()").toBoolean());
    EXPECT_EQ(eval("regionCopy.getColor().r").toNumber(), 1);
    eval("regionCopy.getColor().b = 0");
    EXPECT_EQ(eval("region.getColor().b").toNumber(), 1);
    EXPECT_EQ(json("[regionCopy.getX(), regionCopy.getWidth(), regionCopy.getPath()]"),
              json("[region.getX(), region.getWidth(), region.getPath()]"));

    // The path copy's closed flag is separate from the source's flag, and its lengths are carried
    // over.
    eval("path.setClosed(true); var pathCopy = path.copy(); pathCopy.setClosed(false);");
    EXPECT_TRUE(eval("pathCopy instanceof spine.PathAttachment && path.isClosed()").toBoolean());
    EXPECT_EQ(json("pathCopy.getLengths()"), "[30,60]");
    // The copy starts with x 3 and rotation 30, and setting its y to 3 leaves the source's y at 4.
    eval("var pointCopy = point.copy(); pointCopy.setY(3);");
    EXPECT_TRUE(eval("pointCopy instanceof spine.PointAttachment").toBoolean());
    EXPECT_EQ(json("[pointCopy.getX(), pointCopy.getY(), pointCopy.getRotation(), point.getY()]"), "[3,3,30,4]");
}

TEST_F(SpineAttachmentKinds, ColoursAreViewsOfTheirAttachment) {
    // `getColor` returns the same wrapper on every call, and a write through that wrapper lands in
    // the native colour.
    EXPECT_TRUE(eval("mesh.getColor() === mesh.getColor() && mesh.getColor() instanceof spine.Color").toBoolean());
    eval("region.getColor().r = 0");
    EXPECT_EQ(region->getColor().r, 0);
    EXPECT_EQ(eval("region.getColor().r").toNumber(), 0);
}

// A copy lives as long as its script object, or a skin that took it; its
// colour view goes with it. AddressSanitizer reports a copy never freed
// or one freed twice.
TEST_F(SpineAttachmentKinds, CopiesBelongToTheirScriptObjects) {
    // The counter is created first so that every free during the test is seen, and it is destroyed
    // last, after the held colour wrapper.
    FreeCounter frees;
    spine::Attachment* dropped = nativeOf<spine::Attachment>("var dropped = mesh.copy(); dropped");
    spine::Attachment* held = nativeOf<spine::Attachment>("var held = region.copy(); held");
    spine::Attachment* taken = nativeOf<spine::Attachment>("var taken = mesh.newLinkedMesh(); taken");
    ASSERT_NE(dropped, nullptr);
    frees.watch(dropped);
    frees.watch(held);
    frees.watch(taken);
    // Keeps a handle on the copy's colour wrapper, so the test can check that the wrapper is
    // unbound once its copy is freed.
    HeldWrapper droppedColor("dropped.getColor()");
    // The skin takes `taken` natively, so dropping its script reference below must not free it.
    data->getDefaultSkin()->setAttachment(0, "taken", taken);
    eval("dropped = null; taken = null;");
    collectAndDrain();
    // Exactly one free: the dropped copy was freed once, and its colour view lost its native
    // object along with it.
    EXPECT_EQ(frees.count(dropped), 1);
    EXPECT_EQ(droppedColor.native(), nullptr);
    // `held` is still referenced from script, so it is not freed and still reads the source
    // region's width.
    EXPECT_EQ(frees.count(held), 0);
    EXPECT_EQ(frees.count(taken), 0);
    EXPECT_EQ(eval("held.getRegionWidth()").toNumber(), region->getRegionWidth());
    // The skin's reference keeps the linked copy (and its parent) alive.
    EXPECT_EQ(static_cast<spine::MeshAttachment*>(taken)->getParentMesh(), mesh);
    EXPECT_EQ(data->getDefaultSkin()->getAttachment(0, "taken"), taken);
}

} // namespace
} // namespace keeltest
