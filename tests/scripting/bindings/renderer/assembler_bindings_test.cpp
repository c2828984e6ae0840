// The assembler family and its render data: the classes' parents, the typed
// arrays they share, the class of every object argument, and `ctor`.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "RendererBindingTest.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/MaskAssembler.h"
#include "renderer/scene/assembler/MeshAssembler.h"
#include "renderer/scene/assembler/RenderData.h"
#include "renderer/scene/assembler/SimpleSprite.h"

namespace keeltest {
namespace {

using namespace keel::renderer;
using testing::HasSubstr;

// One object of each kind the tests pass around.
const char* const kObjects = R"(
var pool = new renderer.NodeMemPool();
var node = new renderer.NodeProxy(0, 0, 'id', 'name');
var base = new renderer.AssemblerBase();
var sprite = new renderer.SimpleSprite2D();
var mask = new renderer.MaskAssembler();
var custom = new renderer.CustomAssembler();
var mesh = new renderer.MeshAssembler();
var particle = new renderer.Particle3DAssembler();
var tiled = new renderer.TiledMapAssembler();
var list = new renderer.RenderDataList();
var format = new gfx.VertexFormatNative([{name: 'a_position', type: 5126, num: 2}]);
)";

class AssemblerBindings : public RendererBindingTest {
protected:
    // The base SetUp runs first so the engine and the gfx module exist before kObjects builds
    // gfx.VertexFormatNative; anything the constructions print is captured here rather than
    // checked.
    void SetUp() override {
        RendererBindingTest::SetUp();
        captureOutput([&] { eval(kObjects); });
    }
};

TEST_F(AssemblerBindings, PrototypeChainsFollowTheNativeClasses) {
    // chainOf starts at the parent of the class's prototype and climbs until null or
    // Object.prototype. At each level it collects every renderer export whose prototype is that
    // object. For MeshAssembler the levels are CustomAssembler's prototype and then
    // AssemblerBase's, which gives "CustomAssembler,AssemblerBase".
    const char* chainOf = R"(
function chainOf(cls) {
    var names = [];
    for (var p = Object.getPrototypeOf(cls.prototype); p !== null && p !== Object.prototype;
         p = Object.getPrototypeOf(p)) {
        for (var name in renderer) {
            if (renderer[name].prototype === p) names.push(name);
        }
    }
    return names.join();
}
)";
    // The helper becomes a script global, so each later eval can call it.
    eval(chainOf);
    // The names run nearest parent first, so MaskAssembler sits below SimpleSprite2D and so
    // inherits sprite methods such as setLocalData.
    EXPECT_EQ(eval("chainOf(renderer.MaskAssembler)").toString(),
              "SimpleSprite2D,AssemblerSprite,Assembler,AssemblerBase");
    EXPECT_EQ(eval("chainOf(renderer.MeshAssembler)").toString(), "CustomAssembler,AssemblerBase");
    // NodeMemPool sits directly on MemPool, which is why a NodeMemPool method called on a bare
    // MemPool is refused further down.
    EXPECT_EQ(eval("chainOf(renderer.NodeMemPool)").toString(), "MemPool");
    EXPECT_EQ(eval("['SlicedSprite2D', 'SimpleSprite3D', 'SlicedSprite3D'].map(function (n) {"
                   "  return chainOf(renderer[n]); }).join(';')")
                  .toString(),
              "AssemblerSprite,Assembler,AssemblerBase;AssemblerSprite,Assembler,AssemblerBase;"
              "AssemblerSprite,Assembler,AssemblerBase");
    // These two classes sit on Assembler directly, skipping AssemblerSprite.
    EXPECT_EQ(eval("[chainOf(renderer.TiledMapAssembler), chainOf(renderer.Particle3DAssembler)].join(';')")
                  .toString(),
              "Assembler,AssemblerBase;Assembler,AssemblerBase");
    // Every extendable class has `ctor` of its own, the others none.
    EXPECT_EQ(eval("Object.keys(renderer).filter(function (n) {"
                   "  return renderer[n].prototype.hasOwnProperty('ctor'); }).sort().join()")
                  .toString(),
              "Assembler,AssemblerBase,AssemblerSprite,CustomAssembler,MaskAssembler,MeshAssembler,"
              "Particle3DAssembler,SimpleSprite2D,SimpleSprite3D,SlicedSprite2D,SlicedSprite3D,TiledMapAssembler");
}

// Every argument that must be a typed array refuses plain objects, numbers, null, ArrayBuffers,
// plain arrays and strings, and the refused call changes nothing native.
TEST_F(AssemblerBindings, SharedArraysMustBeTypedArrays) {
    // Each row pairs a script call with the binding wrapper whose name must appear in the printed
    // error.
    const struct {
        const char* call;
        const char* wrapper;
    } refused[] = {
        {"base.setDirty({})", "js_renderer_AssemblerBase_setDirty"},
        {"base.setDirty(5)", "js_renderer_AssemblerBase_setDirty"},
        {"base.setDirty(null)", "js_renderer_AssemblerBase_setDirty"},
        {"base.setDirty(new ArrayBuffer(4))", "js_renderer_AssemblerBase_setDirty"},
        {"sprite.setLocalData([0, 0, 1, 1])", "js_renderer_AssemblerSprite_setLocalData"},
        {"list.updateMesh(0, {}, new Uint16Array(6))", "js_renderer_RenderDataList_updateMesh"},
        {"list.updateMesh(0, new Float32Array(8), 'indices')", "js_renderer_RenderDataList_updateMesh"},
        {"list.updateMesh('0', new Float32Array(8), new Uint16Array(6))", "js_renderer_RenderDataList_updateMesh"},
        {"mesh.updateIAData(0, format, {length: 8}, new Uint16Array(3))", "js_renderer_MeshAssembler_updateIAData"},
        {"mesh.updateIAData(0, format, new Float32Array(8), undefined)", "js_renderer_MeshAssembler_updateIAData"},
        {"pool.updateCommonData(0, {}, new Uint16Array(2))", "js_renderer_MemPool_updateCommonData"},
        {"pool.updateCommonData(0, new Uint16Array(2), 'sign')", "js_renderer_MemPool_updateCommonData"},
    };
    for (const auto& c : refused) {
        // Streaming the call into the expectation names the row that slipped through.
        EXPECT_THAT(errorsOf(c.call), HasSubstr(std::string(c.wrapper) + " : Error processing arguments")) << c.call;
    }
    auto* base = nativeOf<AssemblerBase>("base");
    auto* list = nativeOf<RenderDataList>("list");
    // None of the refused calls reached the native side: there is no dirty word, no mesh, and the
    // pool singleton has no common unit 0.
    EXPECT_FALSE(base->hasDirtyWord());
    EXPECT_EQ(list->getMeshCount(), 0u);
    EXPECT_EQ(NodeMemPool::getInstance()->getCommonUnit(0), nullptr);
    // With only two of the three arguments, the count check fails before any conversion, so the
    // message reports 2 given and 3 expected.
    EXPECT_THAT(errorsOf("list.updateMesh(0, new Float32Array(8))"), HasSubstr(countMessage(2, 3)));

    // Typed arrays are shared, not copied.
    EXPECT_EQ(errorsOf("var dirty = new Uint32Array(1); base.setDirty(dirty); dirty[0] = 2;"), "");
    // The flag was written through the script's Uint32Array after setDirty, so the native reads
    // the script's own memory.
    EXPECT_TRUE(eval("base.isDirty(2)").toBoolean());
    eval("base.disableDirty(2)");
    // disableDirty clears bit 2 natively (2 with 2 removed is 0), and the script array sees the
    // change.
    EXPECT_EQ(eval("dirty[0]").toInt32(), 0);
    EXPECT_EQ(errorsOf("list.updateMesh(1, new Float32Array(8), new Uint16Array(6))"), "");
    // Writing mesh 1 into an empty list grows it to hold indices 0 and 1.
    EXPECT_EQ(list->getMeshCount(), 2u);
    // Eight floats at four bytes each give 32 vertex bytes.
    EXPECT_EQ(list->getRenderData(1)->getVBytes(), 32u);
    // An index the list refuses to grow to leaves it as it was.
    captureOutput([&] { eval("list.updateMesh(1e9, new Float32Array(8), new Uint16Array(6))"); });
    EXPECT_EQ(list->getMeshCount(), 2u);
    // Their finalizers let go of the arrays they hold (unrooting them) safely.
    eval("list = base = dirty = null;");
    // The first collection runs the finalizers, which unroot the arrays they held. The second
    // collection can then reclaim those arrays.
    collectGarbage();
    collectGarbage();
}

// Object parameters accept only objects whose native is of the expected class, or null. A wrong
// object gives an argument error and leaves the link unset.
TEST_F(AssemblerBindings, ObjectArgumentsMustBeOfTheirClass) {
    const struct {
        const char* call;
        const char* wrapper;
    } refused[] = {
        {"node.setAssembler(list)", "js_renderer_NodeProxy_setAssembler"},
        {"node.setAssembler({})", "js_renderer_NodeProxy_setAssembler"},
        {"sprite.setRenderDataList(node)", "js_renderer_Assembler_setRenderDataList"},
        {"sprite.setVertexFormat(list)", "js_renderer_Assembler_setVertexFormat"},
        {"sprite.updateEffect(0, sprite)", "js_renderer_Assembler_updateEffect"},
        {"mask.setClearSubHandle(custom)", "js_renderer_MaskAssembler_setClearSubHandle"},
        {"mask.setRenderSubHandle(list)", "js_renderer_MaskAssembler_setRenderSubHandle"},
        {"mesh.setNode(sprite)", "js_renderer_MeshAssembler_setNode"},
        {"custom.updateIABuffer(0, format, null)", "js_renderer_CustomAssembler_updateIABuffer"},
        {"particle.setTrailVertexFormat(3)", "js_renderer_Particle3DAssembler_setTrailVertexFormat"},
    };
    for (const auto& c : refused) {
        EXPECT_THAT(errorsOf(c.call), HasSubstr(std::string(c.wrapper) + " : Error processing arguments")) << c.call;
    }
    // A method of one class called on another's object.
    const struct {
        const char* call;
        const char* wrapper;
    } foreign[] = {
        {"renderer.Assembler.prototype.updateMeshIndex.call(custom, 0, 0)", "js_renderer_Assembler_updateMeshIndex"},
        {"renderer.MaskAssembler.prototype.setMaskInverted.call(sprite, true)",
         "js_renderer_MaskAssembler_setMaskInverted"},
        {"renderer.NodeMemPool.prototype.removeNodeData.call(new renderer.MemPool(), 0)",
         "js_renderer_NodeMemPool_removeNodeData"},
    };
    // Here the argument is fine but the receiver is wrong, so the error is "Invalid Native Object"
    // rather than the argument message. CustomAssembler has no Assembler in its chain, and a
    // SimpleSprite2D is not a MaskAssembler.
    for (const auto& c : foreign) {
        EXPECT_THAT(errorsOf(c.call), HasSubstr(std::string(c.wrapper) + " : Invalid Native Object")) << c.call;
    }
    // The links are still unset after all the refused calls.
    EXPECT_EQ(nativeOf<NodeProxy>("node")->getAssembler(), nullptr);
    EXPECT_EQ(nativeOf<Assembler>("sprite")->getRenderDataList(), nullptr);

    // Null stands for "none" and is never followed.
    const char* nulls[] = {
        "node.setAssembler(null)",          "sprite.setRenderDataList(null)",
        "sprite.setVertexFormat(null)",     "sprite.updateEffect(0, null)",
        "custom.updateEffect(0, null)",     "custom.updateIABuffer(0, null, undefined)",
        "mesh.setNode(null)",               "mesh.updateIAData(0, null, new Float32Array(4), new Uint16Array(3))",
        "particle.setTrailVertexFormat(null)", "mask.setRenderSubHandle(null)",
        "mask.setClearSubHandle(null)",
    };
    for (const char* call : nulls) {
        // Each null is taken as "none" and prints nothing.
        EXPECT_EQ(errorsOf(call), "") << call;
    }

    // Objects of a subclass are accepted where a base class is expected: mask is taken as the
    // node's assembler.
    EXPECT_EQ(errorsOf("node.setAssembler(mask); mask.setClearSubHandle(sprite); mask.setRenderSubHandle(custom);"
                       "sprite.setRenderDataList(list); sprite.setVertexFormat(format); mesh.setNode(node);"),
              "");
    // The native link is the very native behind the script object passed in.
    EXPECT_EQ(nativeOf<NodeProxy>("node")->getAssembler(), nativeOf<AssemblerBase>("mask"));
    EXPECT_EQ(nativeOf<Assembler>("sprite")->getRenderDataList(), nativeOf<RenderDataList>("list"));
    EXPECT_EQ(nativeOf<MeshAssembler>("mesh")->getNode(), nativeOf<NodeProxy>("node"));
}

TEST_F(AssemblerBindings, CtorGivesAScriptSubclassItsNative) {
    // The script subclass never runs the native constructor. Its constructor calls the inherited
    // `ctor`, which binds a fresh MaskAssembler to `this` and runs `_ctor`, so `made` counts one.
    eval(R"(
var made = 0;
function MyMask() { this.ctor(); }
MyMask.prototype = Object.create(renderer.MaskAssembler.prototype);
MyMask.prototype._ctor = function () { ++made; };
var mine = new MyMask();
)");
    EXPECT_EQ(eval("made").toInt32(), 1);
    auto* mine = nativeOf<AssemblerBase>("mine");
    ASSERT_NE(mine, nullptr);
    // The dynamic_cast shows that the bound native is a MaskAssembler, not just an AssemblerBase.
    EXPECT_NE(dynamic_cast<MaskAssembler*>(mine), nullptr);
    // Methods from several levels of the chain all work on the subclass object.
    EXPECT_EQ(errorsOf("mine.setMaskInverted(true); mine.setLocalData(new Float32Array(4)); mine.ignoreWorldMatrix()"),
              "");
    EXPECT_TRUE(eval("mine.getMaskInverted()").toBoolean());
    // The flag set from script reads the same from the native side.
    EXPECT_TRUE(static_cast<MaskAssembler*>(mine)->getMaskInverted());
    EXPECT_TRUE(static_cast<MaskAssembler*>(mine)->isIgnoreWorldMatrix());
    // The getter takes no arguments, so one argument reports 1 given and 0 expected.
    EXPECT_THAT(errorsOf("mine.getMaskInverted(0)"), HasSubstr(countMessage(1, 0)));
    // updateVerticesRange expects three arguments.
    EXPECT_THAT(errorsOf("mine.updateVerticesRange(0, 1)"), HasSubstr(countMessage(2, 3)));
}

} // namespace
} // namespace keeltest
