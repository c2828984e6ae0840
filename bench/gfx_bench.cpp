// The graphics device's own cost: a frame of 1,000 small draws with state
// changes between them, against the same GL calls issued directly; and a
// 1024 x 1024 RGBA texture upload through Texture2D against glTexImage2D.
// Both sides of each pair do the same GL work on the same context, so the
// difference is the device's bookkeeping.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/linux/KLEAGLView.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace {

using keel::renderer::DeviceGraphics;
using keel::renderer::Program;
using keel::renderer::Texture;
using keel::renderer::Texture2D;
using keel::renderer::VertexBuffer;
using keel::renderer::VertexFormat;

constexpr int kDrawsPerFrame = 1000;

// Positions pass straight through, and the fragment colour is the texture sample times u_color.
const char* const kVertexShader =
    "attribute vec2 a_position; attribute vec2 a_uv0; varying vec2 v_uv;"
    "void main() { v_uv = a_uv0; gl_Position = vec4(a_position, 0.0, 1.0); }";
const char* const kFragmentShader =
    "precision mediump float; uniform sampler2D u_texture; uniform vec4 u_color; varying vec2 v_uv;"
    "void main() { gl_FragColor = texture2D(u_texture, v_uv) * u_color; }";

// One context, device and scene for the whole program.
struct Scene {
    Scene() {
        // A 16 x 16 view supplies the GL context. glcache::reset then clears the cached GL state
        // before the device is fetched.
        view.reset(KLEAGLView::viewWithFrame(16, 16, KLEAGLView::ColorFormat::RGBA8, 0, false, nullptr, false, 0, 1));
        view->layoutSubviews();
        keel::glcache::reset();
        device = DeviceGraphics::getInstance();
        // Two float vec2 attributes make a 16-byte vertex with uv at byte 8. These are the stride
        // and offset that directFrame passes to glVertexAttribPointer.
        format = new VertexFormat({{"a_position", 2, GL_FLOAT, false}, {"a_uv0", 2, GL_FLOAT, false}});
        // Two tiny triangles in two buffers.
        const float triangle[12] = {-1, -1, 0, 0, -0.9f, -1, 1, 0, -1, -0.9f, 0, 1};
        // Both buffers hold the same three vertices (12 floats, 4 per vertex), so switching
        // between them changes only the binding.
        for (auto*& buffer : buffers) {
            buffer = new VertexBuffer();
            buffer->init(device, format, GL_STATIC_DRAW, triangle, sizeof(triangle), 3);
        }
        program = new Program();
        program->init(device, kVertexShader, kFragmentShader);
        program->link();
        const uint8_t texel[4] = {255, 255, 255, 255};
        // Two 1 x 1 white RGBA textures, alike for the same reason.
        for (auto*& texture : textures) {
            Texture::Options options;
            options.glFormat = GL_RGBA;
            options.width = options.height = 1;
            options.images.push_back({texel, sizeof(texel)});
            texture = new Texture2D();
            texture->init(device, options);
        }
        // Any attribute not named a_position is taken as the uv location, and any uniform not
        // named u_color as the texture one. With the two of each that the shaders declare, each
        // name gets its own location.
        for (const Program::Attribute& attribute : program->getAttributes()) {
            (attribute.name == "a_position" ? positionLocation : uvLocation) = attribute.location;
        }
        for (const Program::Uniform& uniform : program->getUniforms()) {
            (uniform.name == "u_color" ? colorLocation : textureLocation) = uniform.location;
        }
        // glFinish makes the setup's GL work complete before any timing starts.
        glFinish();
    }

    std::unique_ptr<KLEAGLView> view;
    DeviceGraphics* device = nullptr;
    VertexFormat* format = nullptr;
    VertexBuffer* buffers[2] = {};
    Program* program = nullptr;
    Texture2D* textures[2] = {};
    GLint positionLocation = 0;
    GLint uvLocation = 0;
    GLint colorLocation = 0;
    GLint textureLocation = 0;
};

Scene& scene() {
    // Allocated once and never destroyed, so the view and its context stay for every benchmark.
    static Scene* s = new Scene();
    return *s;
}

// The uniform names are hashed once here, and the device's setters take the hash.
const size_t kColorHash = VertexFormat::hashName("u_color");
const size_t kTextureHash = VertexFormat::hashName("u_texture");

// Every draw changes buffer, texture and colour, and every other one blend.
void deviceFrame(Scene& s) {
    for (int i = 0; i < kDrawsPerFrame; ++i) {
        // i & 1 alternates 0 and 1. Draw 0 uses buffers[0], textures[0] and colour (1, 0, 1, 1);
        // draw 1 uses the second of each, colour (1, 1, 1, 1) and blending.
        const int odd = i & 1;
        s.device->setVertexBuffer(0, s.buffers[odd]);
        s.device->setProgram(s.program);
        s.device->setTexture(kTextureHash, s.textures[odd], 0);
        s.device->setUniformVec4(kColorHash, 1, static_cast<float>(odd), 1, 1);
        if (odd != 0) {
            s.device->enableBlend();
            s.device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        s.device->draw(0, 3);
    }
    // glFinish waits for the GPU, so each timed frame holds the driver's work, as in directFrame.
    glFinish();
}

// The calls the device sends for that frame, written out by hand.
void directFrame(Scene& s) {
    // The program and attribute arrays are set once. Per draw, only blend, buffer, pointers,
    // texture and colour change.
    glUseProgram(s.program->getHandle());
    glEnableVertexAttribArray(static_cast<GLuint>(s.positionLocation));
    glEnableVertexAttribArray(static_cast<GLuint>(s.uvLocation));
    for (int i = 0; i < kDrawsPerFrame; ++i) {
        const int odd = i & 1;
        if (odd != 0) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
        } else {
            glDisable(GL_BLEND);
        }
        glBindBuffer(GL_ARRAY_BUFFER, s.buffers[odd]->getHandle());
        glVertexAttribPointer(static_cast<GLuint>(s.positionLocation), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(static_cast<GLuint>(s.uvLocation), 2, GL_FLOAT, GL_FALSE, 16,
                              reinterpret_cast<const void*>(8));
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.textures[odd]->getHandle());
        const float color[4] = {1, static_cast<float>(odd), 1, 1};
        glUniform4fv(s.colorLocation, 1, color);
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glFinish();
    // The device's view of GL no longer holds.
    DeviceGraphics::markStateStale();
}

Scene& warmScene() {
    // Thirty frames of each kind run in alternation once, before any timed frame, and the static
    // keeps them from running again.
    static Scene& s = [] () -> Scene& {
        Scene& created = scene();
        // The driver's first frames allocate what later ones reuse.
        for (int frame = 0; frame < 30; ++frame) {
            deviceFrame(created);
            directFrame(created);
        }
        return created;
    }();
    return s;
}

void BM_DeviceDraw1000(benchmark::State& state) {
    Scene& s = warmScene();
    for (auto _ : state) {
        deviceFrame(s);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_DeviceDraw1000)->Unit(benchmark::kMicrosecond);

void BM_DirectGLDraw1000(benchmark::State& state) {
    Scene& s = warmScene();
    for (auto _ : state) {
        directFrame(s);
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
}
BENCHMARK(BM_DirectGLDraw1000)->Unit(benchmark::kMicrosecond);

constexpr int kUploadSize = 1024;

// The texture is sized 1024 x 1024 with no image at init. Each iteration replaces all 4,194,304
// bytes (1024 x 1024 x 4) through updateImage, and glFinish keeps the upload inside the timed
// iteration.
void BM_Texture2DUpload1024(benchmark::State& state) {
    Scene& s = scene();
    std::vector<uint8_t> pixels(static_cast<size_t>(kUploadSize) * kUploadSize * 4, 128);
    auto* texture = new Texture2D();
    Texture::Options options;
    options.glFormat = GL_RGBA;
    options.width = options.height = kUploadSize;
    texture->init(s.device, options);
    Texture::ImageOption image;
    image.image = {pixels.data(), pixels.size()};
    image.width = image.height = kUploadSize;
    for (auto _ : state) {
        texture->updateImage(image);
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    texture->release();
}
BENCHMARK(BM_Texture2DUpload1024)->Unit(benchmark::kMillisecond);

void BM_RawTexImage2D1024(benchmark::State& state) {
    // Called only to set up the context; the scene's objects are not used here.
    scene();
    std::vector<uint8_t> pixels(static_cast<size_t>(kUploadSize) * kUploadSize * 4, 128);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    // An unpack alignment of 1 reads the rows packed. With RGBA rows of 4,096 bytes, the default
    // of 4 would read the same.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (auto _ : state) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kUploadSize, kUploadSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glFinish();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(pixels.size()));
    glDeleteTextures(1, &texture);
    // The raw binds here changed GL state behind the device's cache, so the cache is reset for the
    // benchmarks that follow.
    keel::glcache::reset();
}
BENCHMARK(BM_RawTexImage2D1024)->Unit(benchmark::kMillisecond);

} // namespace
