#include "base/PoolManager.h"

#include "base/AutoreleasePool.h"

namespace keel {

namespace {
constexpr size_t kReservedPoolStack = 10;
PoolManager* s_poolManager = nullptr;
} // namespace

PoolManager* PoolManager::getInstance() {
    if (s_poolManager == nullptr) {
        // The manager must be stored before its first pool is made: the
        // pool's constructor pushes itself through getInstance.
        s_poolManager = new PoolManager();
        new AutoreleasePool("autorelease pool");
    }
    return s_poolManager;
}

PoolManager::PoolManager() {
    _releasePoolStack.reserve(kReservedPoolStack);
}

} // namespace keel
