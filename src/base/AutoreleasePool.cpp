#include "base/AutoreleasePool.h"

#include "base/PoolManager.h"
#include "base/Ref.h"

namespace keel {

namespace {
constexpr size_t kReservedPoolEntries = 150;
}

AutoreleasePool::AutoreleasePool(const std::string& name) : _name(name) {
    _managedObjects.reserve(kReservedPoolEntries);
    PoolManager::getInstance()->push(this);
}

void AutoreleasePool::addObject(Ref* object) {
    _managedObjects.push_back(object);
}

void AutoreleasePool::clear() {
    // Empty the pool before releasing, so objects autoreleased by the
    // destructors that run here wait for the next clear.
    std::vector<Ref*> releasing;
    releasing.swap(_managedObjects);
    for (Ref* object : releasing) {
        object->release();
    }
    // Keep the storage for the next frame unless the releases refilled the pool.
    if (_managedObjects.empty()) {
        releasing.clear();
        _managedObjects.swap(releasing);
    }
}

} // namespace keel
