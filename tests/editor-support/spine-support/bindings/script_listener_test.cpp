// Listener arguments of the binder, as the spine module's setters take
// them: a script function becomes a native callable that calls it with the
// object it was set on; anything else clears the slot; the link to the
// object goes with the last copy; nothing reaches the scripts inside a
// collection or after their run. And finalizers that hand their release to
// the next drain, so what a release reports reaches the scripts.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SpineBindingTest.h"
#include "editor-support/spine/SkeletonData.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_bind_ctor.h"
#include "scripting/js-bindings/manual/jsb_bind_listener.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace keeltest {
namespace {

// A native with one listener slot.
class ListenerHolder {
public:
    using Listener = std::function<void(spine::SkeletonData*, int32_t, std::string)>;
    void setListener(const Listener& listener) { this->listener = listener; }
    Listener listener;
};

se::Class* g_holderClass = nullptr;
se::Object* g_holderProto = nullptr;

SE_BIND_METHOD(js_test_ListenerHolder_setListener, ListenerHolder, setListener)
SE_BIND_DELETE_LATER_FINALIZER(js_test_ListenerHolder_finalize, ListenerHolder)
SE_BIND_CTOR_DEFAULT(js_test_ListenerHolder_constructor, g_holderClass, js_test_ListenerHolder_finalize,
                     ListenerHolder)

class ScriptListeners : public SpineBindingTest {
protected:
    void SetUp() override {
        SpineBindingTest::SetUp();
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        const se::Value ns = jsb_namespace_object(global, "listenertest");
        jsb_register_class<ListenerHolder>("ListenerHolder", ns.toObject(), nullptr,
                                           _SE(js_test_ListenerHolder_constructor),
                                           _SE(js_test_ListenerHolder_finalize), &g_holderClass, &g_holderProto,
                                           [](se::Class* cls) {
                                               cls->defineFunction("setListener",
                                                                   _SE(js_test_ListenerHolder_setListener));
                                           });
        // The links native code makes, noted as "+" or "-", whether the
        // owner is the holder, the child's name; the owner holds the child
        // while linked (as the adapter does).
        eval("var links = [];"
             "function noteLink(sign, owner, child) { links.push(sign + (owner === holder) + child.name); }"
             "jsb.registerNativeRef = function (owner, child) { noteLink('+', owner, child);"
             "  (owner.__held || (owner.__held = [])).push(child); };"
             "jsb.unregisterNativeRef = function (owner, child) { noteLink('-', owner, child);"
             "  owner.__held.splice(owner.__held.indexOf(child), 1); };"
             "var holder = new listenertest.ListenerHolder(); var seen = [];"
             "function f(data, n, text) { seen.push([this === holder, data, n, text]); return 5; }");
        loadData("listened");
        holder = nativeOf<ListenerHolder>("holder");
        ASSERT_NE(holder, nullptr);
        data = nativeOf<spine::SkeletonData>("data");
    }

    ListenerHolder* holder = nullptr;
    spine::SkeletonData* data = nullptr;
};

TEST_F(ScriptListeners, AFunctionIsCalledWithItsObjectAndTheConvertedArguments) {
    EXPECT_EQ(stderrOf("holder.setListener(f)"), "");
    ASSERT_TRUE(holder->listener);
    EXPECT_EQ(eval("links.join()").toString(), "+truef");
    holder->listener(data, 7, "x");
    holder->listener(nullptr, -1, "");
    EXPECT_TRUE(eval("seen.length === 2 && seen[0][0] && seen[0][1] === data && seen[0][2] === 7 && "
                     "seen[0][3] === 'x' && seen[1][1] === null && seen[1][2] === -1")
                    .toBoolean());

    // A function that throws is reported like any script error; the native
    // caller goes on.
    eval("holder.setListener(function () { throw new Error('listener'); });");
    testing::internal::CaptureStderr();
    holder->listener(data, 1, "y");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Invoking function"), std::string::npos) << err;
}

TEST_F(ScriptListeners, AnythingButAFunctionClearsTheSlot) {
    for (const char* value : {"null", "undefined", "5", "({})", "'f'"}) {
        eval("holder.setListener(f);");
        ASSERT_TRUE(holder->listener);
        EXPECT_EQ(stderrOf(std::string("holder.setListener(") + value + ")"), "") << value;
        EXPECT_FALSE(holder->listener) << value;
    }
    eval("holder.setListener(f);");
    for (const char* code : {"holder.setListener()", "holder.setListener(f, f)"}) {
        EXPECT_NE(stderrOf(code).find("wrong number of arguments"), std::string::npos) << code;
        EXPECT_TRUE(holder->listener) << code;
    }
}

TEST_F(ScriptListeners, TheFunctionIsHeldUntilTheLastCopyGoesAndItsLinkWithIt) {
    // Reachable only through the listener's link to its object.
    eval("holder.setListener(function g() { seen.push('g'); });");
    ListenerHolder::Listener copy = holder->listener;
    eval("holder.setListener(null);");
    collectAndDrain();
    copy(data, 1, "");
    EXPECT_EQ(eval("seen.join()").toString(), "g");
    EXPECT_EQ(eval("links.join()").toString(), "+trueg");
    copy = nullptr;
    EXPECT_EQ(eval("links.join()").toString(), "+trueg,-trueg");
}

// A closure that uses its own object, the usual form: only the object's
// link holds the function, so dropping the object frees both.
TEST_F(ScriptListeners, AClosureOverItsOwnObjectDoesNotKeepTheObject) {
    eval("var weak = new WeakRef(holder);"
         "(function () { var own = holder; own.setListener(function () { seen.push(own); }); })();"
         "holder = null;");
    collectAndDrain();
    EXPECT_TRUE(eval("weak.deref() === undefined").toBoolean());
}

// Without a link (no registerNativeRef) the function is rooted instead.
TEST_F(ScriptListeners, WithoutALinkTheFunctionIsRooted) {
    eval("delete jsb.registerNativeRef; holder.setListener(function h() { seen.push('h'); });");
    collectAndDrain();
    holder->listener(data, 1, "");
    EXPECT_EQ(eval("seen.join()").toString(), "h");
}

TEST_F(ScriptListeners, NothingRunsInsideACollectionOrAfterTheScriptsRun) {
    eval("holder.setListener(f);");
    ListenerHolder::Listener kept = holder->listener;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->_setGarbageCollecting(true);
    kept(data, 1, "during");
    engine->_setGarbageCollecting(false);
    EXPECT_EQ(eval("seen.length").toNumber(), 0);

    // The object it was set on is collected: the function is not called.
    eval("holder = null;");
    collectAndDrain();
    testing::internal::CaptureStdout();
    kept(data, 2, "without its object");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(eval("seen.length").toNumber(), 0);

    restartAndWait();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    kept(nullptr, 3, "after a restart");
    kept = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScriptListeners, ARendererFinalizedInACollectionReleasesAfterIt) {
    // The data manager's destroy callback, made as its setter makes it.
    se::Value manager;
    ASSERT_TRUE(native_ptr_to_seval(dataManager(), &manager));
    se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("manager", manager);
    std::function<void(int32_t)> callback;
    ASSERT_TRUE(jsb::ArgConverter<std::function<void(int32_t)>>::convert(
        eval("(function (index) { reported.push(index); })"), &callback, manager.toObject()));
    dataManager()->setDestroyCallback(callback);
    callback = nullptr;
    eval("var reported = [];"
         "var anim = new spine.SkeletonAnimation(); spine.initSkeletonRenderer(anim, 'listened');"
         "spine.disposeSkeletonData('listened');");
    // The renderer's hold keeps it.
    EXPECT_TRUE(dataManager()->hasSkeletonData("listened"));

    // The renderer holds the data's last use; its finalizer runs in the
    // collection, its release (and the report) after it.
    eval("anim = null;");
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    engine->evalString("__jsb_gc__()");
    engine->pumpMessageLoop();
    EXPECT_EQ(eval("reported.length").toNumber(), 0);
    EXPECT_NE(nativeOf<spine::SkeletonData>("data"), nullptr);
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(eval("reported.join()").toString(), "5,4,3");
    EXPECT_EQ(nativeOf<spine::SkeletonData>("data"), nullptr);
    dataManager()->setDestroyCallback(nullptr);
}

} // namespace
} // namespace keeltest
