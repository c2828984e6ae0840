/*
 * Tests keel::Ref reference counting together with the current autorelease pool from PoolManager.
 * Tracked appends its id to g_deleted when destroyed, and can autorelease another object from its
 * destructor. This shows deletion order and what happens when a clear triggers a new autorelease.
 * The fixture points g_deleted at its own vector and clears the pool around each test, so objects
 * from one test are not counted in another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"
#include "base/Ref.h"

namespace {

// Must point at a live vector whenever a Tracked is destroyed. The fixture sets it before any
// clear and nulls it only after the final clear.
std::vector<int>* g_deleted = nullptr;

class Tracked : public keel::Ref {
public:
    explicit Tracked(int id, keel::Ref* autoreleaseOnDelete = nullptr) : _id(id), _autoreleaseOnDelete(autoreleaseOnDelete) {}
    ~Tracked() override {
        g_deleted->push_back(_id);
        if (_autoreleaseOnDelete != nullptr) {
            _autoreleaseOnDelete->autorelease();
        }
    }

private:
    int _id;
    keel::Ref* _autoreleaseOnDelete;
};

class RefTest : public testing::Test {
protected:
    // g_deleted is set before the clear so that leftovers from earlier tests can still record
    // themselves. Their records are then discarded by deleted.clear().
    void SetUp() override {
        g_deleted = &deleted;
        pool()->clear();
        deleted.clear();
    }
    void TearDown() override {
        pool()->clear();
        g_deleted = nullptr;
    }
    static keel::AutoreleasePool* pool() { return keel::PoolManager::getInstance()->getCurrentPool(); }

    std::vector<int> deleted;
};

TEST_F(RefTest, OnePoolNamedAutoreleasePool) {
    EXPECT_EQ(pool()->getName(), "autorelease pool");
    EXPECT_EQ(keel::PoolManager::getInstance()->getCurrentPool(), pool());
}

TEST_F(RefTest, ReleaseAtOneDeletesAtOnce) {
    auto* object = new Tracked(1);
    EXPECT_EQ(object->getReferenceCount(), 1);
    object->retain();
    object->release();
    EXPECT_TRUE(deleted.empty());
    object->release();
    EXPECT_EQ(deleted, std::vector<int>{1});
}

// kept reaches count 2 after autorelease plus retain. The clear drops one reference, leaving 1.
// Ids 1 and 2 are deleted in the order they were autoreleased.
TEST_F(RefTest, ClearReleasesAutoreleasedObjectsOldestFirst) {
    (new Tracked(1))->autorelease();
    (new Tracked(2))->autorelease();
    auto* kept = new Tracked(3);
    kept->autorelease();
    kept->retain();
    pool()->clear();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
    EXPECT_EQ(kept->getReferenceCount(), 1);
    kept->release();
}

// retain brings the count to 2, and two autoreleases make the clear release twice, reaching 0. The
// object is therefore deleted exactly once.
TEST_F(RefTest, AutoreleasedTwiceIsReleasedTwice) {
    auto* object = new Tracked(1);
    object->retain();
    object->autorelease();
    object->autorelease();
    pool()->clear();
    EXPECT_EQ(deleted, std::vector<int>{1});
}

TEST_F(RefTest, ClearingAnEmptyPoolDoesNothing) {
    pool()->clear();
    EXPECT_EQ(pool()->getObjectCount(), 0u);
    EXPECT_TRUE(deleted.empty());
}

// The destructor of object 1 autoreleases `later` while the pool is being cleared. The test
// expects it to stay in the pool (count 1) until the next clear.
TEST_F(RefTest, AutoreleaseDuringClearWaitsForNextClear) {
    auto* later = new Tracked(2);
    (new Tracked(1, later))->autorelease();
    pool()->clear();
    EXPECT_EQ(deleted, std::vector<int>{1});
    EXPECT_EQ(pool()->getObjectCount(), 1u);
    pool()->clear();
    EXPECT_EQ(deleted, (std::vector<int>{1, 2}));
}

} // namespace
