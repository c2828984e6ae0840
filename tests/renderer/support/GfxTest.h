#pragma once

// A headless GL context with colour and depth/stencil and a fresh graphics
// device for each test, and small helpers to draw and read back pixels.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HeadlessView.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace keeltest {

// Positions and uvs, two floats each.
extern const char* const kPositionUvVertexShader;
// Fills with the uniform "u_color".
extern const char* const kColorFragmentShader;
// Samples "u_texture" at the uv.
extern const char* const kTextureFragmentShader;

class GfxTest : public testing::Test {
protected:
    static constexpr int kSize = 32;

    void SetUp() override;
    void TearDown() override;

    keel::renderer::DeviceGraphics* device() { return keel::renderer::DeviceGraphics::getInstance(); }
    // A linked program (owned by the test's list, released at the end).
    keel::renderer::Program* makeProgram(const char* vertexShader, const char* fragmentShader);
    // A vertex buffer of (x, y, u, v) vertices.
    keel::renderer::VertexBuffer* makeVertices(const std::vector<float>& xyuv);
    // Two triangles over the whole view, counter-clockwise.
    keel::renderer::VertexBuffer* makeFullQuad();
    // The pixel at (x, y) of the bound frame buffer, bottom-up as GL counts.
    static Pixel readPixel(int x, int y);
    static size_t hashOf(const char* name) { return keel::renderer::VertexFormat::hashName(name); }

    template <typename T>
    T* keep(T* object) {
        _kept.push_back(object);
        return object;
    }

    std::unique_ptr<KLEAGLView> _view;
    keel::renderer::VertexFormat* _positionUv = nullptr;

private:
    std::vector<keel::Ref*> _kept;
};

} // namespace keeltest

namespace keeltest {

// What a piece of code writes to standard output (the device's log lines).
template <typename F>
std::string captureStdout(F&& f) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

} // namespace keeltest
