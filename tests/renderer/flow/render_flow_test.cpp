// The render flow's frame: the matrix passes, shared with the worker thread
// when large, and their order with the middleware walks and the traversal.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "editor-support/middleware/MiddlewareManager.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/scene/MemPool.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/ParallelTask.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/AssemblerBase.h"
#include "renderer/support/NodeMemory.h"

namespace {

using keel::middleware::IMiddleware;
using keel::middleware::MiddlewareManager;
using keel::renderer::AssemblerBase;
using keel::renderer::ModelBatcher;
using keel::renderer::NodeProxy;
using keel::renderer::ParallelTask;
using keel::renderer::RenderFlow;
using keel::renderer::Scene;

// Thread -1 keeps the whole range. Otherwise thread 0 takes [0, n / 2) and thread 1 the rest: 5
// splits into [0, 2) and [2, 5), and 499 gives thread 1 [249, 499). With n = 1, thread 1 gets the
// single item.
TEST(RenderFlowTest, SplitRangeHalvesBetweenTheThreads) {
    struct Case {
        size_t n;
        int thread;
        size_t begin;
        size_t end;
    };
    const Case cases[] = {{5, -1, 0, 5}, {5, 0, 0, 2}, {5, 1, 2, 5}, {500, 0, 0, 250},
                          {500, 1, 250, 500}, {499, 1, 249, 499}, {0, 0, 0, 0}, {1, 1, 0, 1}};
    for (const Case& c : cases) {
        // Both outputs start at 99, so every case, including the empty one, shows that begin and
        // end are actually written.
        size_t begin = 99;
        size_t end = 99;
        RenderFlow::splitRange(c.n, c.thread, &begin, &end);
        EXPECT_EQ(begin, c.begin) << c.n << "/" << c.thread;
        EXPECT_EQ(end, c.end) << c.n << "/" << c.thread;
    }
}

// A root, 600 children and 600 grandchildren over six units, every node
// with its own position, turn, scale and opacity.
class LargeTree {
public:
    // Each child is created just before its grandchild, taking slots in order, 256 to a unit. The
    // 1201 nodes fill units 0 to 4, and levels 1 and 2 hold 600 each.
    explicit LargeTree(keeltest::NodeScene& nodes) : _nodes(nodes) {
        root = next(nullptr);
        for (int i = 0; i < 600; ++i) {
            NodeProxy* child = next(root);
            place(child, i);
            place(next(child), i + 1000);
        }
    }

    NodeProxy* root = nullptr;

private:
    // The k-th node created goes to unit k / 256, slot k % 256; for example, node 300 lands in
    // unit 1, slot 44.
    NodeProxy* next(NodeProxy* parent) {
        NodeProxy* node = _nodes.node(_count / 256, _count % 256, parent);
        ++_count;
        return node;
    }

    void place(NodeProxy* node, int i) {
        float* trs = _nodes.trs(node);
        // Position x cycles through 0 to 36, and y through 0 to 5 in halves. The quaternion's z
        // and w get the sine and cosine of i * 0.01, a turn of twice that angle about z. Scale x
        // runs from 1 to 2 in quarters, and opacity from 128 to 255, never 0.
        trs[0] = static_cast<float>(i % 37);
        trs[1] = static_cast<float>(i % 11) * 0.5f;
        const float angle = static_cast<float>(i) * 0.01f;
        trs[5] = std::sin(angle);
        trs[6] = std::cos(angle);
        trs[7] = 1.0f + static_cast<float>(i % 5) * 0.25f;
        _nodes.opacity(node) = static_cast<uint8_t>(128 + i % 128);
    }

    keeltest::NodeScene& _nodes;
    size_t _count = 0;
};

TEST(RenderFlowTest, ParallelPassesEqualTheSerialOnes) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(6, 256);
    LargeTree tree(nodes);
    // Raw bytes of every unit are kept so the serial frame can start from exactly the input the
    // parallel one had.
    std::vector<std::vector<uint8_t>> before;
    for (size_t u = 0; u < 6; ++u) {
        before.push_back(nodes.unit(u).snapshot());
    }

    flow.render(tree.root, 0);
    // The local pass and levels 1 and 2 (600 nodes each) were shared.
    EXPECT_EQ(flow.getParallelPassCount(), 3u);
    std::vector<std::vector<uint8_t>> parallel;
    std::vector<uint8_t> parallelOpacity;
    for (size_t u = 0; u < 6; ++u) {
        parallel.push_back(nodes.unit(u).snapshot());
        // Each unit is restored right after its result is taken, so both frames read the same
        // input and any byte of difference comes from how the passes were split.
        nodes.unit(u).restore(before[u]);
    }
    // Opacities are collected in level order, and the same walk after the serial frame must give
    // the same sequence.
    for (const auto& level : flow.getLevels()) {
        for (const auto& info : level) {
            parallelOpacity.push_back(info.node->getRealOpacity());
        }
    }

    flow.setParallelEnabled(false);
    flow.render(tree.root, 0);
    EXPECT_EQ(flow.getParallelPassCount(), 3u);
    std::vector<uint8_t> serialOpacity;
    for (const auto& level : flow.getLevels()) {
        for (const auto& info : level) {
            serialOpacity.push_back(info.node->getRealOpacity());
        }
    }
    for (size_t u = 0; u < 6; ++u) {
        // Units are compared byte for byte, so matrices, flags and everything else the passes
        // write must agree exactly, not within a tolerance.
        EXPECT_TRUE(nodes.unit(u).snapshot() == parallel[u]) << "unit " << u;
    }
    EXPECT_EQ(serialOpacity, parallelOpacity);
}

TEST(RenderFlowTest, OnlyLargePassesGoToTheWorker) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(4, 512);
    NodeProxy* root = nodes.node(0, 0);
    // Slots 1 to 499 are all in unit 0 and all children of the root, so level 1 holds 499 nodes
    // and only unit 0 has any.
    for (size_t i = 1; i < 500; ++i) {
        nodes.node(i / 512, i % 512, root);
    }
    // Four units and a level of 499: everything inline.
    flow.render(root, 0);
    EXPECT_EQ(flow.getParallelPassCount(), 0u);

    // The 500th child, in unit 1, makes level 1 large enough to share; 499 children were not.
    nodes.node(1, 0, root);
    flow.render(root, 0);
    EXPECT_EQ(flow.getParallelPassCount(), 1u);

    // A fifth unit: the local pass too.
    keeltest::NodeUnitMemory fifth(1);
    fifth.registerIn(nodes.pool(), 4);
    flow.render(root, 0);
    EXPECT_EQ(flow.getParallelPassCount(), 3u);
}

TEST(RenderFlowTest, OverlappingNodeMemoryStaysOnOneThread) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(6, 256);
    LargeTree tree(nodes);
    // A seventh unit over the bytes of the first: both threads would write them.
    keel::renderer::NodeMemPool::NodeMemory alias;
    // Unit 6 is given unit 0's node blocks and common data, so the same bytes are registered
    // twice. A split pass could then write them from both threads.
    for (size_t b = 0; b < alias.size(); ++b) {
        const auto block = static_cast<keel::renderer::UnitNode::Block>(b);
        alias[b] = {nodes.unit(0).block(block), nodes.unit(0).blockBytes(block).size()};
    }
    nodes.pool().updateNodeDataMemory(6, alias);
    keeltest::NodeUnitMemory& first = nodes.unit(0);
    nodes.pool().updateCommonDataMemory(6, {first.header().data(), first.header().size()},
                                        {first.sign().data(), first.sign().size()});
    EXPECT_TRUE(nodes.pool().hasOverlappingBlocks());
    flow.render(tree.root, 0);
    // With any overlap present, no pass is shared at all, not even the large levels.
    EXPECT_EQ(flow.getParallelPassCount(), 0u);

    // Both of unit 6's registrations are removed before the check. Sharing then returns with the
    // three passes this tree normally gets.
    nodes.pool().removeNodeData(6);
    nodes.pool().removeCommonData(6);
    EXPECT_FALSE(nodes.pool().hasOverlappingBlocks());
    flow.render(tree.root, 0);
    EXPECT_EQ(flow.getParallelPassCount(), 3u);
}

TEST(RenderFlowTest, NodeListedInItsParentsLevelWaitsWhenTheLevelIsShared) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(3, 256);
    std::vector<NodeProxy*> roots;
    // The 600 roots span three units of 256, 256 and 88, so level 0 alone is large enough to
    // share.
    for (size_t i = 0; i < 600; ++i) {
        roots.push_back(nodes.node(i / 256, i % 256));
    }
    NodeProxy* parent = roots[10];
    NodeProxy* child = roots[590];
    nodes.setPosition(parent, 5, 0);
    nodes.setPosition(child, 1, 0);
    flow.render(roots[0], 0);
    // Joined natively, without a new level: both stay in level 0.
    ASSERT_TRUE(parent->addChild(child));
    nodes.setPosition(parent, 6, 0);
    flow.render(roots[0], 0);
    EXPECT_EQ(flow.getParallelPassCount(), 2u);
    // While level 0 is shared, the child's world x stays at its own 1 and does not take in the
    // parent's 6.
    EXPECT_EQ(child->getWorldMatrix().m[12], 1.0f);
    // On one thread the parent's matrix is there to use.
    flow.setParallelEnabled(false);
    nodes.setPosition(parent, 7, 0);
    flow.render(roots[0], 0);
    // On one thread the parent's matrix for this frame is ready when the child is computed, giving
    // 7 + 1 = 8.
    EXPECT_EQ(child->getWorldMatrix().m[12], 8.0f);
    parent->removeChild(child);
}

// Notes what it sees of a node at each step of the frame.
class WatchingMiddleware : public IMiddleware {
public:
    explicit WatchingMiddleware(NodeProxy* node) : _node(node) {}
    // Records the node's world x at the update and at the render. At the render it also records
    // how often the node's assembler had been handled so far.
    void update(float) override { updateSaw.push_back(_node->getWorldMatrix().m[12]); }
    void render(float) override {
        renderSaw.push_back(_node->getWorldMatrix().m[12]);
        handledBeforeRender.push_back(handled);
    }
    // The cast is to unsigned, so a node's render order of -1 becomes the largest value.
    uint32_t getRenderOrder() const override { return static_cast<uint32_t>(_node->getRenderOrder()); }

    std::vector<float> updateSaw;
    std::vector<float> renderSaw;
    std::vector<int> handledBeforeRender;
    int handled = 0;

private:
    NodeProxy* _node;
};

class CountingAssembler : public AssemblerBase {
public:
    explicit CountingAssembler(int* count) : _count(count) {}
    void handle(NodeProxy*, ModelBatcher*, Scene*) override { ++*_count; }

private:
    int* _count;
};

TEST(RenderFlowTest, MiddlewareUpdatesBeforeTheMatricesAndRendersBeforeTheTraversal) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(1, 4);
    NodeProxy* node = nodes.node(0, 0);
    WatchingMiddleware watcher(node);
    auto* assembler = new CountingAssembler(&watcher.handled);
    node->setAssembler(assembler);
    assembler->release();
    MiddlewareManager::getInstance()->addTimer(&watcher);

    // With a null root neither middleware walk runs, as the empty first entries of both lists
    // below show.
    flow.render(nullptr, 0);
    EXPECT_TRUE(watcher.updateSaw.empty());

    flow.render(node, 0);
    nodes.setPosition(node, 7, 0);
    flow.render(node, 0);
    MiddlewareManager::getInstance()->removeTimer(&watcher);

    // Update saw 0 in both frames, even after the move to 7, while render saw 7. So the update
    // walk precedes the matrix passes and the render walk follows them.
    EXPECT_EQ(watcher.updateSaw, (std::vector<float>{0, 0}));
    EXPECT_EQ(watcher.renderSaw, (std::vector<float>{0, 7}));
    // The renders saw 0 and then 1 handles, so in each frame the middleware renders before the
    // traversal handles the node.
    EXPECT_EQ(watcher.handledBeforeRender, (std::vector<int>{0, 1}));
    EXPECT_EQ(watcher.handled, 2);
}

// Asks for a frame of the flow from inside the flow's frame.
class ReenteringMiddleware : public IMiddleware {
public:
    // Each walk of this middleware asks the same flow for a whole new frame from inside the
    // current one.
    ReenteringMiddleware(RenderFlow* flow, NodeProxy* root) : _flow(flow), _root(root) {}
    void update(float) override {
        ++updates;
        _flow->render(_root, 0);
    }
    void render(float) override {
        ++renders;
        _flow->render(_root, 0);
    }
    uint32_t getRenderOrder() const override { return 0; }

    int updates = 0;
    int renders = 0;

private:
    RenderFlow* _flow;
    NodeProxy* _root;
};

TEST(RenderFlowTest, FrameAskedForInsideAFrameIsSkipped) {
    Scene scene;
    RenderFlow flow(nullptr, &scene, nullptr);
    keeltest::NodeScene nodes(1, 4);
    NodeProxy* root = nodes.node(0, 0);
    int handled = 0;
    auto* assembler = new CountingAssembler(&handled);
    root->setAssembler(assembler);
    assembler->release();
    ReenteringMiddleware reentering(&flow, root);
    MiddlewareManager::getInstance()->addTimer(&reentering);
    flow.render(root, 0);
    flow.render(root, 0);
    MiddlewareManager::getInstance()->removeTimer(&reentering);
    // Two outer frames give two updates, two renders and two handles. So no inner frame ran, since
    // any would have walked both the middleware and the traversal again.
    EXPECT_EQ(reentering.updates, 2);
    EXPECT_EQ(reentering.renders, 2);
    EXPECT_EQ(handled, 2);
}

TEST(RenderFlowTest, SceneDeletedFirstLeavesTheFlowWithoutOne) {
    auto* scene = new Scene();
    auto* forward = new keel::renderer::ForwardRenderer();
    RenderFlow flow(nullptr, scene, forward);
    // The two references are the test's own from new and the flow's. Releasing the test's leaves
    // the flow as the only holder.
    EXPECT_EQ(forward->getReferenceCount(), 2);
    forward->release();
    keeltest::NodeScene nodes(1, 2);
    NodeProxy* root = nodes.node(0, 0);
    flow.render(root, 0);
    // Deleting the scene clears the flow's pointer to it, and the next frame must run without a
    // scene.
    delete scene;
    EXPECT_EQ(flow.getScene(), nullptr);
    flow.render(root, 0);
}

TEST(RenderFlowTest, FlowGoingFirstLeavesItsNodesUnlisted) {
    // nodes is declared first, so its proxies outlive the flow deleted below.
    keeltest::NodeScene nodes(1, 2);
    Scene scene;
    auto* flow = new RenderFlow(nullptr, &scene, nullptr);
    NodeProxy* root = nodes.node(0, 0);
    nodes.node(0, 1, root);
    // Deleting the flow also clears the instance it registered, while its nodes still exist.
    delete flow;
    EXPECT_EQ(RenderFlow::getInstance(), nullptr);
    // The nodes leave no list of the deleted flow when they go.
}

TEST(ParallelTaskTest, RunsEachListOnceAPerBegin) {
    ParallelTask task;
    // One worker and only list 0, so the tasks pushed to lists 5 and -1 never run; if they did,
    // runs would jump by 100.
    task.init(1);
    std::atomic<int> runs{0};
    task.pushTask(0, [&runs](int index) {
        EXPECT_EQ(index, 0);
        ++runs;
    });
    task.pushTask(5, [&runs](int) { runs += 100; });
    task.pushTask(-1, [&runs](int) { runs += 100; });
    // Begun before any worker ever looked: still runs, once.
    task.beginAllTasks();
    task.waitAllTasks();
    EXPECT_EQ(runs.load(), 1);
    // Each begin and wait runs list 0 exactly once, giving 1 + 50 = 51.
    for (int i = 0; i < 50; ++i) {
        task.beginAllTasks();
        task.waitAllTasks();
    }
    EXPECT_EQ(runs.load(), 51);
    // After stopAllTasks a begin runs nothing, and no worker thread remains.
    task.stopAllTasks();
    task.beginAllTasks();
    task.waitAllTasks();
    EXPECT_EQ(runs.load(), 51);
    EXPECT_EQ(task.getThreadCount(), 0);
}

// This thread starter always fails, so init gets no worker and every list must run on the caller.
bool startNoThread(std::thread*, std::function<void()>) {
    return false;
}

TEST(ParallelTaskTest, ListsNoWorkerCanTakeRunOnTheCallerOncePerBegin) {
    // A process with no thread left: waitAllTasks has nobody else to wait for.
    ParallelTask task;
    task.init(2, startNoThread);
    std::atomic<int> runs{0};
    const std::thread::id caller = std::this_thread::get_id();
    for (int list = 0; list < 2; ++list) {
        task.pushTask(list, [&, list](int index) {
            EXPECT_EQ(index, list);
            EXPECT_EQ(std::this_thread::get_id(), caller);
            ++runs;
        });
    }
    for (int run = 1; run <= 3; ++run) {
        task.beginAllTasks();
        task.waitAllTasks();
        // Both lists run once per begin on the caller, so after round r the total is 2 * r.
        EXPECT_EQ(runs.load(), 2 * run);
    }
}

TEST(ParallelTaskTest, ListsTakenOverByTheCallerStillRunOncePerBegin) {
    ParallelTask task;
    task.init(2);
    std::atomic<int> runs[2] = {{0}, {0}};
    std::atomic<int> onCaller{0};
    const std::thread::id caller = std::this_thread::get_id();
    for (int list = 0; list < 2; ++list) {
        task.pushTask(list, [&, list](int index) {
            EXPECT_EQ(index, list);
            ++runs[list];
            if (std::this_thread::get_id() == caller) {
                ++onCaller;
            }
        });
    }
    constexpr int kRuns = 300;
    for (int i = 0; i < kRuns; ++i) {
        task.beginAllTasks();
        // The caller takes over any list no worker has started. The asserts after each round show
        // that each list still ran exactly once, whichever thread ran it.
        task.takeOverPendingTasks();
        task.waitAllTasks();
        ASSERT_EQ(runs[0].load(), i + 1);
        ASSERT_EQ(runs[1].load(), i + 1);
    }
    // Whoever ran them, nothing ran twice; late workers found their lists done.
    task.stopAllTasks();
    EXPECT_EQ(runs[0].load() + runs[1].load(), 2 * kRuns);
    // How many runs land on the caller depends on timing, anywhere from none to all, so only the
    // upper bound is checked.
    EXPECT_LE(onCaller.load(), 2 * kRuns);
}

} // namespace
