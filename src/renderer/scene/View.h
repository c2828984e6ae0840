#pragma once

// The flat record the base renderer draws one pass of the scene from: target,
// rectangle, clear values, matrices, stages and culling mask. Cameras and
// shadow-casting lights fill it each frame.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "math/Mat4.h"
#include "math/Vec3.h"

namespace keel {
namespace renderer {

class FrameBuffer;
class Light;

class View : public Ref {
public:
    struct Rect {
        float x = 0;
        float y = 0;
        float w = 1;
        float h = 1;
    };
    struct Color {
        float r = 0.3f;
        float g = 0.3f;
        float b = 0.3f;
        float a = 1;
    };

    // Bits of the clear flags.
    static constexpr uint8_t kClearColor = 1;
    static constexpr uint8_t kClearDepth = 2;
    static constexpr uint8_t kClearStencil = 4;

    View();

    // The third row of the view matrix (not negated).
    void getForward(Vec3& out) const;
    // Where the view looks from: the translation of the inverted view matrix.
    void getPosition(Vec3& out) const;

    int32_t id = 0;
    Rect rect;
    Color color;
    // The depth clear value (not cut to an integer: 0.5 stays 0.5).
    float depth = 1;
    int32_t stencil = 1;
    int32_t cullingMask = 1;
    uint8_t clearFlags = kClearColor | kClearDepth;
    Mat4 matView;
    Mat4 matViewInv;
    Mat4 matProj;
    Mat4 matViewProj;
    Mat4 matInvViewProj;
    std::vector<std::string> stages;
    // Not retained: the camera or light that filled the view holds it.
    FrameBuffer* frameBuffer = nullptr;
    Light* shadowLight = nullptr;

private:
    static inline int32_t _nextId = 0;
};

} // namespace renderer
} // namespace keel
