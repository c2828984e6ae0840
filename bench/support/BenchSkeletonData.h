#pragma once

// The bench skeleton loaded once through the engine's texture and
// attachment loaders into the skeleton data manager under a uuid, on one
// page texture that is never uploaded; unloaded when it goes.

#include <string>

namespace keel {
namespace renderer {
class Texture2D;
}
} // namespace keel

namespace keelbench {

class BenchSkeletonData {
public:
    explicit BenchSkeletonData(const std::string& uuid);
    ~BenchSkeletonData();
    BenchSkeletonData(const BenchSkeletonData&) = delete;
    BenchSkeletonData& operator=(const BenchSkeletonData&) = delete;

    bool isLoaded() const { return _loaded; }

private:
    keel::renderer::Texture2D* _native = nullptr;
    bool _loaded = false;
};

} // namespace keelbench
