#pragma once

// Test support: a `jsb` object made by the test script and recorded where
// the event dispatcher looks for it, as the global-variable registration
// does in the running app.

#include "EngineFixture.h"
#include "base/EventDispatcher.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace keeltest {

class ScriptedJsbTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // As every first start does: the cached script objects go before each cleanup.
        keel::EventDispatcher::init();
        se::Value jsb = eval("var jsb = {}; jsb");
        jsbObj = jsb.toObject();
        jsbObj->incRef();
    }
    void TearDown() override {
        if (jsbObj != nullptr) {
            jsbObj->decRef();
            jsbObj = nullptr;
        }
        EngineTest::TearDown();
    }
    std::string evalText(const std::string& code) { return eval(code).toStringForce(); }
};

} // namespace keeltest
