// The middleware manager's walks and registrations, and the I/O buffers the
// middleware objects write through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor-support/middleware/IOBuffer.h"
#include "editor-support/middleware/MeshBuffer.h"
#include "editor-support/middleware/MiddlewareManager.h"

namespace {

using keel::middleware::IMiddleware;
using keel::middleware::IOBuffer;
using keel::middleware::MiddlewareManager;

// Notes its calls in a shared log; what it does inside a walk is up to the test.
class TestMiddleware : public IMiddleware {
public:
    TestMiddleware(std::string name, uint32_t order, std::vector<std::string>* log)
        : name(std::move(name)), order(order), _log(log) {}
    void update(float) override {
        _log->push_back("u" + name);
        if (onUpdate) {
            onUpdate();
        }
    }
    void render(float) override {
        _log->push_back("r" + name);
        if (onRender) {
            onRender();
        }
    }
    uint32_t getRenderOrder() const override { return order; }

    std::string name;
    uint32_t order;
    std::function<void()> onUpdate;
    std::function<void()> onRender;

private:
    std::vector<std::string>* _log;
};

class MiddlewareManagerTest : public testing::Test {
protected:
    void TearDown() override { MiddlewareManager::destroyInstance(); }

    MiddlewareManager& manager() { return *MiddlewareManager::getInstance(); }
    void frame() {
        manager().update(0.016f);
        manager().render(0.016f);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (IMiddleware* object : MiddlewareManager::getInstance()->getObjects()) {
            result.push_back(static_cast<TestMiddleware*>(object)->name);
        }
        return result;
    }

    std::vector<std::string> log;
};

TEST_F(MiddlewareManagerTest, UpdatesThenRendersAndKeepsRenderOrder) {
    struct Case {
        std::vector<uint32_t> orders;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{3, 1, 2}, {"b", "c", "a"}},
        {{1, 1, 2}, {"a", "b", "c"}},
        {{0xFFFFFFFF, 0, 5}, {"b", "c", "a"}},
    };
    for (const Case& c : cases) {
        TestMiddleware a("a", c.orders[0], &log);
        TestMiddleware b("b", c.orders[1], &log);
        TestMiddleware c2("c", c.orders[2], &log);
        for (TestMiddleware* object : {&a, &b, &c2}) {
            manager().addTimer(object);
        }
        manager().addTimer(&a);
        log.clear();
        frame();
        EXPECT_EQ(log, (std::vector<std::string>{"ua", "ub", "uc", "ra", "rb", "rc"}));
        EXPECT_EQ(names(), c.after);
        for (TestMiddleware* object : {&a, &b, &c2}) {
            manager().removeTimer(object);
        }
        EXPECT_TRUE(manager().getObjects().empty());
    }
}

TEST_F(MiddlewareManagerTest, RegistrationsDuringAWalk) {
    TestMiddleware a("a", 1, &log);
    TestMiddleware b("b", 2, &log);
    TestMiddleware late("late", 3, &log);
    manager().addTimer(&a);
    manager().addTimer(&b);
    // Removed by an earlier object's update: skipped from then on, gone after.
    a.onUpdate = [&] { manager().removeTimer(&b); };
    // Added while rendering: neither rendered nor updated this frame.
    a.onRender = [&] { manager().addTimer(&late); };
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"ua", "ra"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "late"}));

    // Removed and added again within one walk: still registered.
    log.clear();
    a.onRender = nullptr;
    a.onUpdate = [&] {
        manager().removeTimer(&late);
        manager().addTimer(&late);
    };
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"ua", "ulate", "ra", "rlate"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "late"}));
    manager().removeTimer(&a);
    manager().removeTimer(&late);
}

TEST_F(MiddlewareManagerTest, ObjectGoneInItsOwnRenderAndWalksAskedForInsideAWalk) {
    // Unregisters and deletes itself while rendering: its order is never
    // asked for (AddressSanitizer sees any later use).
    auto* gone = new TestMiddleware("gone", 5, &log);
    TestMiddleware kept("kept", 1, &log);
    manager().addTimer(gone);
    manager().addTimer(&kept);
    gone->onRender = [&] {
        manager().removeTimer(gone);
        delete gone;
    };
    // A walk from inside a walk does nothing: no object runs twice.
    kept.onUpdate = [&] { manager().update(0.016f); };
    kept.onRender = [&] { manager().render(0.016f); };
    frame();
    EXPECT_EQ(log, (std::vector<std::string>{"ugone", "ukept", "rgone", "rkept"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"kept"}));
    manager().removeTimer(&kept);
}

TEST_F(MiddlewareManagerTest, DestroyedInsideItsOwnWalkItGoesWhenTheWalkEnds) {
    // A script callback of an object's update or render destroys the
    // manager, and a collection then frees another object, which
    // unregisters from the new manager. The old manager and its mesh buffers
    // stay for the rest of the walk, which calls no further object
    // (AddressSanitizer sees any use of freed memory); the next getInstance
    // is a new, empty manager.
    for (const bool inRender : {false, true}) {
        log.clear();
        TestMiddleware first("a", 1, &log);
        auto* second = new TestMiddleware("b", 2, &log);
        MiddlewareManager* old = &manager();
        old->addTimer(&first);
        old->addTimer(second);
        keel::middleware::MeshBuffer* mesh = old->getMeshBuffer(5);
        MiddlewareManager* replacement = nullptr;
        const auto destroy = [&] {
            MiddlewareManager::destroyInstance();
            replacement = &manager();
            EXPECT_NE(replacement, old);
            replacement->removeTimer(second);
            delete second;
            // What the caller took from the manager before still holds.
            mesh->getVB().writeFloat32(1.0f);
            EXPECT_EQ(mesh->getVB().getCurPos(), 4u);
        };
        (inRender ? first.onRender : first.onUpdate) = destroy;
        frame();
        const std::vector<std::string> expected =
            inRender ? std::vector<std::string>{"ua", "ub", "ra"} : std::vector<std::string>{"ua"};
        EXPECT_EQ(log, expected) << inRender;
        EXPECT_EQ(&manager(), replacement) << inRender;
        EXPECT_TRUE(manager().getObjects().empty()) << inRender;
        EXPECT_EQ(manager().getMeshBufferCount(), 0u) << inRender;
        MiddlewareManager::destroyInstance();
    }
}

TEST_F(MiddlewareManagerTest, OneMeshBufferPerFormatAndModuleIdsThatSkipZero) {
    EXPECT_EQ(manager().getMeshBuffer(5), manager().getMeshBuffer(5));
    EXPECT_NE(manager().getMeshBuffer(6), manager().getMeshBuffer(5));
    EXPECT_EQ(manager().getMeshBufferCount(), 2u);

    const uint8_t first = MiddlewareManager::generateModuleID();
    MiddlewareManager::destroyInstance();
    EXPECT_EQ(MiddlewareManager::generateModuleID(), static_cast<uint8_t>(first + 1));
    for (int i = 0; i < 600; ++i) {
        EXPECT_NE(MiddlewareManager::generateModuleID(), 0);
    }
}

TEST(IOBufferTest, CheckSpaceRewindsAtTheMaximumAndGrowsInSteps) {
    struct Case {
        size_t storage;
        size_t maxSize;
        size_t request;
        bool full;
        size_t curPos;
        size_t capacity;
    };
    const Case cases[] = {
        // Past the maximum: the full callback, a rewind, and the room from 0.
        {100, 100, 20, true, 0, 100},
        {50, 100, 60, true, 0, 100},
        // Growth in steps of 1024, never past the maximum.
        {100, 0, 20, false, 90, 1024},
        {100, 2000, 20, false, 90, 1024},
        {1024, 1500, 1000, false, 90, 1500},
        // More than one buffer holds: refused, nothing moves.
        {100, 100, 101, false, 90, 100},
    };
    for (const Case& c : cases) {
        for (bool copy : {false, true}) {
            IOBuffer buffer(c.storage);
            std::memset(buffer.getBuffer(), 7, c.storage);
            buffer.setMaxSize(c.maxSize);
            buffer.move(std::min<size_t>(90, c.storage));
            int fulls = 0;
            int resizes = 0;
            buffer.setFullCallback([&fulls] { ++fulls; });
            buffer.setResizeCallback([&resizes] { ++resizes; });
            const size_t before = buffer.getCurPos();
            EXPECT_EQ(buffer.checkSpace(c.request, copy), c.full) << c.request;
            EXPECT_EQ(fulls, c.full ? 1 : 0);
            EXPECT_EQ(buffer.getCurPos(), c.full ? 0u : before);
            EXPECT_EQ(buffer.getCapacity(), c.capacity) << c.storage << " " << c.maxSize << " " << c.request;
            EXPECT_EQ(resizes, c.capacity != c.storage ? 1 : 0);
            EXPECT_EQ(buffer.isOutRange(), c.request > c.maxSize && c.maxSize != 0);
            if (copy && c.capacity != c.storage) {
                EXPECT_EQ(buffer.getBuffer()[49], 7);
            }
            // The writer's own check: never more than the maximum from the start.
            if (c.maxSize != 0) {
                EXPECT_LE(buffer.getCapacity(), c.maxSize);
            }
        }
    }
}

TEST(IOBufferTest, CheckedWritesNeverPassTheStorage) {
    IOBuffer buffer(6);
    buffer.writeUint32(1);
    buffer.writeFloat32(2.0f);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCurPos(), 4u);
    buffer.writeUint16(3);
    EXPECT_EQ(buffer.getCurPos(), 6u);
    buffer.move(1);
    EXPECT_EQ(buffer.getCurPos(), 6u);
    // Not larger: nothing changes, the flag stays.
    buffer.resize(6, true);
    EXPECT_TRUE(buffer.isOutRange());
    buffer.resize(8, true);
    EXPECT_FALSE(buffer.isOutRange());
    uint32_t first = 0;
    std::memcpy(&first, buffer.getBuffer(), 4);
    EXPECT_EQ(first, 1u);
}

TEST(IOBufferTest, GrowthRoundsInIntegersAndRefusesWhatNoBufferHolds) {
    // A float would round 2^24 + 1 down to 2^24.
    EXPECT_EQ(IOBuffer::roundUp1024((1u << 24) + 1), (1u << 24) + 1024);
    EXPECT_EQ(IOBuffer::roundUp1024(1), 1024u);
    EXPECT_EQ(IOBuffer::roundUp1024(1024), 1024u);
    EXPECT_EQ(IOBuffer::roundUp1024(SIZE_MAX), 0u);

    IOBuffer buffer;
    buffer.checkSpace(IOBuffer::kMaxBytes + 1);
    EXPECT_TRUE(buffer.isOutRange());
    EXPECT_EQ(buffer.getCapacity(), 0u);
    buffer.checkSpace(SIZE_MAX);
    EXPECT_EQ(buffer.getCapacity(), 0u);
}

TEST(IOBufferTest, MeshBufferIndicesSwitchPairsInsteadOfWrapping) {
    // Without a device the pairs are never initialised; the bookkeeping is the same.
    keel::middleware::MeshBuffer mesh(5, 1024, 16);
    IOBuffer& indices = mesh.getIB();
    indices.checkSpace(keel::middleware::MeshBuffer::kMaxIndexBytes - 10);
    indices.move(keel::middleware::MeshBuffer::kMaxIndexBytes - 10);
    mesh.getVB().checkSpace(40);
    mesh.getVB().move(40);
    EXPECT_TRUE(indices.checkSpace(12));
    EXPECT_EQ(mesh.getBufferPos(), 1u);
    EXPECT_EQ(mesh.getPairCount(), 2u);
    EXPECT_EQ(mesh.getVB().getCurPos(), 0u);
    mesh.reset();
    EXPECT_EQ(mesh.getBufferPos(), 0u);

    // More vertices than one pair addresses: refused, and the storage stays
    // too small for a writer that checks it.
    IOBuffer& vertices = mesh.getVB();
    const size_t tooMany = (keel::middleware::MeshBuffer::kMaxVertices + 1) * 20;
    EXPECT_FALSE(vertices.checkSpace(tooMany));
    EXPECT_TRUE(vertices.isOutRange());
    EXPECT_LT(vertices.getCapacity(), tooMany);
    EXPECT_EQ(mesh.getBufferPos(), 0u);
    // Up to the limit, across a pair switch, the storage never passes one pair.
    for (int i = 0; i < 3; ++i) {
        vertices.checkSpace(tooMany - 20 - 100);
        vertices.move(tooMany - 20 - 100);
    }
    EXPECT_LE(vertices.getCapacity(), keel::middleware::MeshBuffer::kMaxVertices * 20);
    EXPECT_EQ(mesh.getBufferPos(), 2u);
}

} // namespace
