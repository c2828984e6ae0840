/*
 * Release deletes the object at count zero; autorelease hands one reference to the current
 * autorelease pool.
 */
#include "base/Ref.h"

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

namespace keel {

void Ref::release() {
    if (--_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease() {
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace keel
