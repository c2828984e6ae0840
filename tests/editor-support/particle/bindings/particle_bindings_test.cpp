// middleware.ParticleSimulator in a live app: wrapper shapes and messages,
// parameter conversions, class checks of the node and effect arguments,
// callbacks, and "ctor" on objects that already hold a simulator.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>

#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/particle/ParticleSimulator.h"
#include "platform/app/TestApp.h"
#include "renderer/core/EffectVariant.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/assembler/CustomAssembler.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace keeltest {
namespace {

using keel::ParticleSimulator;
using keel::renderer::EffectVariant;
using keel::renderer::NodeProxy;

// Empty native constructor for the classes registered below; scripts here never construct them.
void noConstructorRegistry(const v8::FunctionCallbackInfo<v8::Value>&) {}

// Finalizer: releases one reference of the native effect when its script wrapper is finalized.
bool releaseEffect(se::State& s) {
    static_cast<EffectVariant*>(s.nativeThisObject())->release();
    return true;
}
// Generates the wrapper that _SE(releaseEffect) names in SetUp.
SE_BIND_FINALIZE_FUNC(releaseEffect)

bool releaseNode(se::State& s) {
    static_cast<NodeProxy*>(s.nativeThisObject())->release();
    return true;
}
SE_BIND_FINALIZE_FUNC(releaseNode)

// The class the converters know a native type by: the renderer module's
// when it registered one, else a stand-in of the test's.
template <typename T>
void ensureClass(const char* name, void (*finalize)(void*)) {
    // Registration is looked up by typeid name, so the class is created once per process and never
    // replaces a class already registered for T.
    if (JSBClassType::findClassByName(typeid(T).name()) != nullptr) {
        return;
    }
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    // The class is installed on a "particletest" object under the global object.
    const se::Value ns = jsb_namespace_object(global, "particletest");
    se::Class* cls = se::Class::create(name, ns.toObject(), nullptr, noConstructorRegistry);
    ASSERT_NE(cls, nullptr);
    cls->defineFinalizeFunction(finalize);
    cls->install();
    // Maps T to cls, so native_ptr_to_seval can wrap T pointers below.
    JSBClassType::registerClass<T>(cls);
}

class ParticleBindings : public AppTest {
protected:
    // The engine from AppTest::SetUp must exist, and both classes must be registered, before
    // native_ptr_to_seval wraps the effect and node into the globals.
    void SetUp() override {
        AppTest::SetUp();
        ensureClass<EffectVariant>("FakeEffectVariant", _SE(releaseEffect));
        ensureClass<NodeProxy>("FakeNodeProxy", _SE(releaseNode));
        effect = new EffectVariant();
        node = new NodeProxy();
        assembler = new keel::renderer::CustomAssembler();
        node->setAssembler(assembler);
        se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
        se::Value value;
        ASSERT_TRUE(native_ptr_to_seval(effect, &value));
        global->setProperty("effect", value);
        ASSERT_TRUE(native_ptr_to_seval(node, &value));
        global->setProperty("node", value);
        eval("var p = new middleware.ParticleSimulator();");
    }
    void TearDown() override {
        // Drops the script references and collects garbage, so wrappers are finalized before the
        // fixture releases its own references and destroys the manager.
        eval("p = null; effect = null; node = null;");
        se::ScriptEngine::getInstance()->garbageCollect();
        assembler->release();
        effect->release();
        node->release();
        keel::middleware::MiddlewareManager::destroyInstance();
    }

    // Reads the native pointer from the wrapper's private data; gives null when the expression is
    // not an object.
    static ParticleSimulator* nativeOf(const char* name) {
        const se::Value value = eval(name);
        return value.isObject() ? static_cast<ParticleSimulator*>(value.toObject()->getPrivateData()) : nullptr;
    }
    // Source path the binding error messages are expected to contain.
    static std::string source() { return "scripting/js-bindings/auto/jsb_keel_particle_auto"; }

    EffectVariant* effect = nullptr;
    NodeProxy* node = nullptr;
    keel::renderer::CustomAssembler* assembler = nullptr;
};

TEST_F(ParticleBindings, RegistersOnTheMiddlewareObject) {
    EXPECT_EQ(eval("typeof middleware.ParticleSimulator").toString(), "function");
    EXPECT_TRUE(eval("p instanceof middleware.ParticleSimulator").toBoolean());
    // Looked up by the same typeid name string that ensureClass uses.
    EXPECT_NE(JSBClassType::findClassByName("N4keel17ParticleSimulatorE"), nullptr);
    ParticleSimulator* simulator = nativeOf("p");
    ASSERT_NE(simulator, nullptr);
    // The script wrapper holds the only reference to the new simulator.
    EXPECT_EQ(simulator->getReferenceCount(), 1);
    EXPECT_EQ(eval("p.duration").toNumber(), -1);
    EXPECT_EQ(eval("p.aspectRatio").toNumber(), 1);
}

TEST_F(ParticleBindings, WrongCountsAndBadValuesChangeNothing) {
    // Sets known values first, so the checks after the bad calls show that nothing changed.
    eval("p.life = 2; p.totalParticles = 5;");
    struct Case {
        const char* code;
        std::string message;
    };
    const Case cases[] = {
        {"p.setGravity(1, 2)", "): wrong number of arguments: 2, was expecting 3\n"},
        {"p.getParticleCount(1)", "): wrong number of arguments: 1, was expecting 0\n"},
        {"p.setStartColor(1, 2, 3)", "): wrong number of arguments: 3, was expecting 4\n"},
        {"p.setFinishedCallback()", "): wrong number of arguments: 0, was expecting 1\n"},
        {"p.emitParticle()", "): wrong number of arguments: 0, was expecting 1\n"},
        {"p.setGravity('a', 1, 2)", "js_keel_particle_ParticleSimulator_setGravity : Error processing arguments"},
        {"p.emitParticle(5)", "js_keel_particle_ParticleSimulator_emitParticle : Error processing arguments"},
        {"p.render('soon')", "js_keel_particle_ParticleSimulator_render : Error processing arguments"},
        {"p.life = 'abc'", "js_keel_particle_ParticleSimulator_set_life : Error processing new value"},
        // A negative total would be an endless one.
        {"p.totalParticles = -1", "js_keel_particle_ParticleSimulator_set_totalParticles : Error processing new value"},
        {"middleware.ParticleSimulator.prototype.stop.call({})",
         "js_keel_particle_ParticleSimulator_stop : Invalid Native Object"},
        {"middleware.ParticleSimulator.prototype.life",
         "js_keel_particle_ParticleSimulator_get_life : Invalid Native Object"},
    };
    // Each bad call must print its own message, the common "Failed to invoke" line and the binding
    // source path.
    for (const Case& c : cases) {
        const std::string err = stderrOf(c.code);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n" << err;
        EXPECT_NE(err.find("[ERROR] Failed to invoke js_keel_particle_ParticleSimulator_"), std::string::npos) << err;
        EXPECT_NE(err.find(source()), std::string::npos) << err;
    }
    // Gravity stays at its default 0 and life and totalParticles keep the values set above, so
    // failed calls left the fields alone.
    ParticleSimulator* simulator = nativeOf("p");
    EXPECT_EQ(simulator->gravity.x, 0);
    EXPECT_EQ(simulator->life, 2);
    EXPECT_EQ(simulator->totalParticles, 5u);
    EXPECT_EQ(simulator->getParticleCount(), 0u);
    // One whole message of the common form.
    const std::string whole("\\[ERROR\\] \\(" + source() +
                           ", [0-9]+\\): wrong number of arguments: 2, was expecting 3\n"
                           "\\[ERROR\\] Failed to invoke js_keel_particle_ParticleSimulator_setGravity, location: " +
                           source() + ":[0-9]+\n");
    const std::string err = stderrOf("p.setGravity(1, 2)");
    EXPECT_THAT(err, testing::MatchesRegex(whole));
}

TEST_F(ParticleBindings, ValuesConvertAsTheFieldsKeepThem) {
    se::Value result;
    // None of these conversions prints anything to stderr.
    EXPECT_EQ(stderrOf("p.setStartColor(255, 128, 0, 256); p.setGravity(1, -2, 3);"
                       "p.emitParticle({x: 1, y: 2, z: 0}); p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);"
                       "p.rotationIsDir = 'yes'; p.positionType = 2.9;"),
              "");
    ParticleSimulator* simulator = nativeOf("p");
    EXPECT_EQ(simulator->startColor.r, 255);
    EXPECT_EQ(simulator->startColor.g, 128);
    EXPECT_EQ(simulator->startColor.b, 0);
    // An alpha of 256 is stored as 0 in the 8-bit field.
    EXPECT_EQ(simulator->startColor.a, 0);
    EXPECT_EQ(simulator->gravity.y, -2);
    EXPECT_EQ(simulator->getParticleCount(), 1u);
    EXPECT_EQ(simulator->getParticles()[0]->startPos.y, 2);
    // The string 'yes' converts to true, and 2.9 truncates to 2.
    EXPECT_TRUE(simulator->rotationIsDir);
    EXPECT_EQ(simulator->positionType, 2);
    EXPECT_EQ(eval("p.getParticleCount()").toNumber(), 1);

    eval("p.totalParticles = 70000;");
    EXPECT_EQ(eval("p.totalParticles").toNumber(), 70000);
    // The getter shows the low 32 bits; the simulator keeps the whole value.
    eval("p.totalParticles = 4294967301;");
    EXPECT_EQ(eval("p.totalParticles").toNumber(), 5);
    EXPECT_EQ(simulator->totalParticles, 4294967301u);

    // A fresh simulator reports not active until reset; reset leaves no particles.
    EXPECT_FALSE(eval("p.active()").toBoolean());
    eval("p.reset();");
    EXPECT_TRUE(eval("p.active()").toBoolean());
    EXPECT_EQ(eval("p.getParticleCount()").toNumber(), 0);
}

TEST_F(ParticleBindings, NodeAndEffectArgumentsMustBeOfTheirClass) {
    ParticleSimulator* simulator = nativeOf("p");
    EXPECT_EQ(stderrOf("p.setEffect(effect); p.bindNodeProxy(node);"), "");
    EXPECT_EQ(simulator->getEffect(), effect);
    EXPECT_EQ(simulator->getNodeProxy(), node);
    // Each argument is refused: wrong native class, a plain object, a simulator, or a number.
    const char* wrongs[] = {
        "p.setEffect(node)",          "p.setEffect({})", "p.setEffect(new middleware.ParticleSimulator())",
        "p.setEffect(7)",             "p.bindNodeProxy(effect)", "p.bindNodeProxy(p)",
    };
    for (const char* code : wrongs) {
        const std::string err = stderrOf(code);
        EXPECT_NE(err.find(" : Error processing arguments"), std::string::npos) << code << "\n" << err;
    }
    EXPECT_EQ(simulator->getEffect(), effect);
    EXPECT_EQ(simulator->getNodeProxy(), node);

    // Outside the manager's pass a render only resets the assembler and sets its effect.
    eval("p.life = 1; p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]); p.emitParticle({x: 0, y: 0, z: 0}); p.render(0.0333);");
    EXPECT_EQ(assembler->getEffect(0), effect);
    // timeToLive still equals the life of 1, so this render applied no time to the particle.
    EXPECT_EQ(simulator->getParticles()[0]->timeToLive, 1.0f);

    // Null lets go.
    eval("p.setEffect(null); p.bindNodeProxy(undefined);");
    EXPECT_EQ(simulator->getEffect(), nullptr);
    EXPECT_EQ(simulator->getNodeProxy(), nullptr);
}

TEST_F(ParticleBindings, CallbacksRunWithTheObjectAndClearWithAnythingElse) {
    // One particle living 0.01 s, with duration 0, and enabled so the manager renders it each
    // frame.
    eval("var finished = 0, stops = 0, self = null;"
         "p.setEffect(effect); p.bindNodeProxy(node); p.updateUVs([0, 1, 1, 1, 0, 0, 1, 0]);"
         "p.setFinishedCallback(function () { ++finished; self = this; });"
         "p.setStopCallback(function () { ++stops; });"
         "p.emissionRate = 10; p.totalParticles = 1; p.duration = 0; p.life = 0.01; p.onEnable(); p.reset();");
    keel::middleware::MiddlewareManager* manager = keel::middleware::MiddlewareManager::getInstance();
    manager->render(0.0333f);
    manager->render(0.0333f);
    // Two frames produce two stop callbacks; the explicit stop and two more frames add none.
    EXPECT_EQ(eval("stops").toNumber(), 2);
    eval("p.stop();");
    manager->render(0.0333f);
    manager->render(0.0333f);
    EXPECT_EQ(eval("stops").toNumber(), 2);
    // The finished callback ran once, with this bound to p.
    EXPECT_EQ(eval("finished").toNumber(), 1);
    EXPECT_TRUE(eval("self === p").toBoolean());

    // Null or a number clears silently; a later finish calls nothing.
    EXPECT_EQ(stderrOf("p.setFinishedCallback(null); p.setStopCallback(3); p.reset(); p.stop();"), "");
    manager->render(0.0333f);
    EXPECT_TRUE(nativeOf("p")->isFinished());
    EXPECT_EQ(eval("finished").toNumber(), 1);
    // onDisable removes the simulator from the manager's objects.
    eval("p.onDisable();");
    EXPECT_TRUE(manager->getObjects().empty());
}

TEST_F(ParticleBindings, CtorReplacesTheSimulatorAndRefusesForeignObjects) {
    keel::middleware::MiddlewareManager* manager = keel::middleware::MiddlewareManager::getInstance();
    eval("p.onEnable(); p.totalParticles = 9;");
    ParticleSimulator* first = nativeOf("p");
    ASSERT_EQ(manager->getObjects().size(), 1u);
    // The first simulator is released (and so unregistered), not left running.
    EXPECT_EQ(stderrOf("p.ctor();"), "");
    ParticleSimulator* second = nativeOf("p");
    EXPECT_NE(second, first);
    // The replacement simulator is not registered with the manager.
    EXPECT_TRUE(manager->getObjects().empty());
    // The new simulator starts from defaults, so the earlier totalParticles of 9 is gone.
    EXPECT_EQ(eval("p.totalParticles").toNumber(), 0);
    EXPECT_EQ(eval("p.getParticleCount()").toNumber(), 0);

    // A script subclass: "_ctor" gets the constructor's arguments.
    EXPECT_EQ(eval("class Sub extends middleware.ParticleSimulator { _ctor(a, b) { this.got = a + b; } };"
                   "var s = new Sub(2, 3); s.got")
                  .toNumber(),
              5);
    EXPECT_EQ(eval("s.getParticleCount()").toNumber(), 0);
    // An object made from the prototype gets its simulator through ctor.
    EXPECT_EQ(eval("var o = Object.create(middleware.ParticleSimulator.prototype);"
                   "o._ctor = function (x) { this.seen = x; }; o.ctor(9);"
                   "o.emitParticle({x: 0, y: 0, z: 0}); o.getParticleCount() * 100 + o.seen")
                  .toNumber(),
              109);

    // Objects of other classes, or of none, are refused.
    for (const char* code : {"middleware.ParticleSimulator.prototype.ctor.call({})",
                             "middleware.ParticleSimulator.prototype.ctor.call(effect)"}) {
        // Each refused call must name the ctor binding and report an invalid native object.
        const std::string err = stderrOf(code);
        EXPECT_NE(err.find("js_keel_particle_ParticleSimulator_ctor : Invalid Native Object"), std::string::npos)
            << code << "\n" << err;
    }
    // The refused ctor on effect left the effect's reference count at 2.
    EXPECT_EQ(effect->getReferenceCount(), 2);
    // Drops s and o and collects garbage, so their simulators are finalized before TearDown
    // destroys the manager.
    eval("s = null; o = null;");
    se::ScriptEngine::getInstance()->garbageCollect();
}

} // namespace
} // namespace keeltest
