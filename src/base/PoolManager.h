#pragma once

#include <vector>

namespace keel {

class AutoreleasePool;

// The process-wide stack of autorelease pools. Created on first use with one
// pool, "autorelease pool", which stays current for the whole run.
class PoolManager {
public:
    static PoolManager* getInstance();

    AutoreleasePool* getCurrentPool() const { return _releasePoolStack.back(); }

private:
    friend class AutoreleasePool;

    PoolManager();
    void push(AutoreleasePool* pool) { _releasePoolStack.push_back(pool); }

    std::vector<AutoreleasePool*> _releasePoolStack;
};

} // namespace keel
