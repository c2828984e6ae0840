#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "EngineFixture.h"
#include "TestBindings.h"

namespace keeltest {
namespace {

// What the engine holds besides the scripts: V8's platform threads, and the
// wrappers a collection leaves to the teardown.
class EngineResources : public EngineTest {};

// Threads of this process whose name starts with `prefix`.
int threadsNamed(const std::string& prefix) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue; // "..", whose comm is the process's
        }
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind(prefix, 0) == 0) {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

// A new thread names itself only once it runs: on a busy machine that can be
// well after the engine started. Waits (a generous while) until `count`
// threads carry the name; more would then show in the exact count.
void waitForThreadsNamed(const std::string& prefix, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (threadsNamed(prefix) < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// One worker per core would be a dozen threads on a big machine, for a
// game's one isolate: at most two, and one on a single core.
TEST_F(EngineResources, PlatformRunsAtMostTwoWorkers) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int expected = cores <= 2 ? 1 : 2;
    waitForThreadsNamed("V8 DefaultWorke", expected);
    EXPECT_EQ(threadsNamed("V8 DefaultWorke"), expected);
}

// Whether the script object behind a wrapper has been collected.
bool scriptObjectCollected(se::Object* object) {
    v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
    return object->_getJSObject().IsEmpty();
}

// A collection the allocations start runs its finalizers later, as a task.
// When cleanup comes first, they still run in their turn: the native goes
// and the wrapper is released as after any collection (its count shows it).
TEST_F(EngineResources, FinalizersACollectionLeftWaitingRunBeforeTheTeardown) {
    const int aliveBefore = Counter::alive;
    se::Value value = eval("new test.Counter(3)");
    se::Object* object = value.toObject();
    object->incRef();
    value.setUndefined();
    for (int round = 0; round < 200 && !scriptObjectCollected(object); ++round) {
        eval("for (var k = 0; k < 40; ++k) { new Array(5000); }");
    }
    ASSERT_TRUE(scriptObjectCollected(object));
    // Collected, its finalizer not run yet.
    EXPECT_EQ(Counter::alive, aliveBefore + 1);

    engine()->cleanup();
    EXPECT_EQ(Counter::alive, aliveBefore);
    EXPECT_EQ(object->getRefCount(), 1);
    object->decRef();
    prepareStart();
    ASSERT_TRUE(engine()->start());
}

} // namespace
} // namespace keeltest
