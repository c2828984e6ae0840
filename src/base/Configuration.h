#pragma once

#include <string>
#include <vector>

#include "base/Ref.h"

namespace keel {

// Which texture formats and GL features the device's GL ES context offers,
// gathered once from the context current at the first getInstance.
class Configuration : public Ref {
public:
    struct Capabilities {
        bool isGLES3 = false;
        bool supportsPVRTC = false;
        bool supportsETC2 = false;
        bool supportsASTC = false;
        bool supportsNPOT = false;
        bool supportsBGRA8888 = false;
        bool supportsFloatTexture = false;
        bool supportsStandardDerivatives = false;
    };

    // Needs a current GL context on the calling thread the first time.
    static Configuration* getInstance();

    bool supportsPVRTC() const { return _caps.supportsPVRTC; }
    bool supportsETC2() const { return _caps.supportsETC2; }
    bool supportsASTC() const { return _caps.supportsASTC; }
    bool supportsNPOT() const { return _caps.supportsNPOT; }
    bool supportsBGRA8888() const { return _caps.supportsBGRA8888; }
    bool supportsFloatTexture() const { return _caps.supportsFloatTexture; }
    bool supportsStandardDerivatives() const { return _caps.supportsStandardDerivatives; }
    bool isGLES3() const { return _caps.isGLES3; }
    // ETC1 and S3TC data are never kept compressed.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return false; }

    // The capabilities that a context with these strings and compressed
    // formats has. A null string counts as absent.
    static Capabilities capabilitiesFrom(const char* version, const char* extensions,
                                         const std::vector<int>& compressedFormats);

private:
    Configuration() = default;
    bool init();
    void gatherGPUInfo();

    Capabilities _caps;
};

} // namespace keel
