// 10,000 moving sprites in a flat tree with one material, through the render
// flow: the matrix passes alone, the passes with the sprites' assembly and
// batching, and the whole frame with the draw; serial and with the worker
// thread. Beside them the same 10,000 quads drawn by a minimal hand-written
// GL ES batch (corners computed on the CPU, one upload, one draw): the
// physical limit of this machine, alone and frame by frame beside the
// native one. Wall time per frame; frames that draw end with glFinish.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/linux/KLEAGLView.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Program.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/ModelBatcher.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/RenderFlow.h"
#include "renderer/scene/Scene.h"
#include "renderer/scene/assembler/SimpleSprite.h"
#include "renderer/support/NodeMemory.h"
#include "renderer/support/SpriteGeometry.h"
#include "support/HeadlessRenderer.h"

namespace {

using namespace keel::renderer;

constexpr int kSprites = 10000;
constexpr int kSize = 64;
constexpr float kHalf = 0.004f;

const char* const kVertexShader = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
attribute vec2 a_position;
attribute vec2 a_uv0;
attribute vec4 a_color;
varying vec4 v_color;
void main() {
    v_color = a_color;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";
const char* const kFragmentShader = R"(
precision mediump float;
varying vec4 v_color;
void main() { gl_FragColor = v_color; }
)";

float baseX(int i) { return static_cast<float>(i % 100) / 50.0f - 0.99f; }
float baseY(int i) { return static_cast<float>(i / 100) / 50.0f - 0.99f; }

struct Frame {
    Frame() {
        view = keelbench::openHeadlessView(kSize);
        device = DeviceGraphics::getInstance();
        ProgramLib::Template shader;
        shader.name = "color";
        shader.vert = kVertexShader;
        shader.frag = kFragmentShader;
        forward = new ForwardRenderer();
        forward->init(device, {shader}, nullptr, kSize, kSize);

        camera = keelbench::orthographicCamera();
        camera->setClearFlags(View::kClearColor);
        scene.addCamera(camera);

        // The forward renderer draws after the flow: the flow alone is the
        // CPU side of the frame.
        flow.reset(new RenderFlow(device, &scene, nullptr));
        nodes.reset(new keeltest::NodeScene(kSprites / 256 + 1, 256));
        effect = keeltest::makeSpriteEffect(1);
        root = nodes->node(0, 0);
        for (int i = 0; i < kSprites; ++i) {
            const size_t slot = static_cast<size_t>(i) + 1;
            NodeProxy* sprite = nodes->node(slot / 256, slot % 256, root);
            sprites.push_back(sprite);
            spriteTrs.push_back(nodes->trs(sprite));
            spriteDirty.push_back(&nodes->dirty(sprite));
            geometry.emplace_back(new keeltest::SpriteGeometry(4, keeltest::quadIndices(), {-kHalf, -kHalf, kHalf, kHalf}));
            auto* assembler = new SimpleSprite2D();
            geometry.back()->attach(assembler, effect);
            sprite->setAssembler(assembler);
            assembler->release();
        }
        prepareReference();
    }

    // Every sprite moves a little each frame, written into the node
    // memory the way the scripts write it.
    void move() {
        const float shift = (++frameCount & 1) != 0 ? 0.001f : 0.0f;
        for (int i = 0; i < kSprites; ++i) {
            float* trs = spriteTrs[static_cast<size_t>(i)];
            trs[0] = baseX(i) + shift;
            trs[1] = baseY(i);
            *spriteDirty[static_cast<size_t>(i)] |= NodeProxy::DIRTY_LOCAL;
        }
    }

    void prepareReference() {
        program = new Program();
        program->init(device, kVertexShader, kFragmentShader);
        program->link();
        referenceVertices.resize(static_cast<size_t>(kSprites) * 4 * 5);
        // 40,000 vertices: one 16-bit index range.
        std::vector<uint16_t> indices;
        for (int i = 0; i < kSprites; ++i) {
            const uint16_t base = static_cast<uint16_t>(i * 4);
            const uint16_t quad[6] = {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                      static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                      static_cast<uint16_t>(base + 2)};
            indices.insert(indices.end(), quad, quad + 6);
        }
        const GLuint handle = program->getHandle();
        viewProjLocation = glGetUniformLocation(handle, "kl_matViewProj");
        worldLocation = glGetUniformLocation(handle, "kl_matWorld");
        positionLocation = static_cast<GLuint>(glGetAttribLocation(handle, "a_position"));
        colorLocation = static_cast<GLuint>(glGetAttribLocation(handle, "a_color"));
        glGenBuffers(1, &referenceVbo);
        glGenBuffers(1, &referenceIbo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, referenceIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * 2), indices.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, referenceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(referenceVertices.size() * 4), nullptr,
                     GL_DYNAMIC_DRAW);
        DeviceGraphics::markStateStale();
    }

    // The whole native frame: the scripts' writes, the flow, the draw.
    void nativeFrame() {
        move();
        flow->render(root, 1.0f / 60);
        forward->render(&scene, 1.0f / 60);
        glFinish();
    }

    // The hand-written batch: corners from the positions, one upload, one draw.
    void referenceFrame() {
        const float shift = (++frameCount & 1) != 0 ? 0.001f : 0.0f;
        const uint32_t white = 0xFFFFFFFF;
        float* out = referenceVertices.data();
        for (int i = 0; i < kSprites; ++i) {
            const float x = baseX(i) + shift;
            const float y = baseY(i);
            const float corners[4][2] = {{x - kHalf, y - kHalf}, {x + kHalf, y - kHalf}, {x - kHalf, y + kHalf},
                                         {x + kHalf, y + kHalf}};
            for (const auto& corner : corners) {
                out[0] = corner[0];
                out[1] = corner[1];
                out[2] = 0;
                out[3] = 0;
                std::memcpy(out + 4, &white, 4);
                out += 5;
            }
        }
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program->getHandle());
        keel::Mat4 ortho;
        keel::Mat4::createOrthographicOffCenter(-1, 1, -1, 1, -100, 100, &ortho);
        glUniformMatrix4fv(viewProjLocation, 1, GL_FALSE, ortho.m);
        glUniformMatrix4fv(worldLocation, 1, GL_FALSE, keel::Mat4::IDENTITY.m);
        glBindBuffer(GL_ARRAY_BUFFER, referenceVbo);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(referenceVertices.size() * 4),
                        referenceVertices.data());
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, referenceIbo);
        glEnableVertexAttribArray(positionLocation);
        glVertexAttribPointer(positionLocation, 2, GL_FLOAT, GL_FALSE, 20, nullptr);
        glEnableVertexAttribArray(colorLocation);
        glVertexAttribPointer(colorLocation, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDrawElements(GL_TRIANGLES, kSprites * 6, GL_UNSIGNED_SHORT, nullptr);
        DeviceGraphics::markStateStale();
        glFinish();
    }

    std::unique_ptr<KLEAGLView> view;
    DeviceGraphics* device = nullptr;
    ForwardRenderer* forward = nullptr;
    Camera* camera = nullptr;
    Scene scene;
    std::unique_ptr<RenderFlow> flow;
    std::unique_ptr<keeltest::NodeScene> nodes;
    EffectVariant* effect = nullptr;
    NodeProxy* root = nullptr;
    std::vector<NodeProxy*> sprites;
    std::vector<float*> spriteTrs;
    std::vector<uint32_t*> spriteDirty;
    std::vector<std::unique_ptr<keeltest::SpriteGeometry>> geometry;
    Program* program = nullptr;
    std::vector<float> referenceVertices;
    GLint viewProjLocation = -1;
    GLint worldLocation = -1;
    GLuint positionLocation = 0;
    GLuint colorLocation = 0;
    GLuint referenceVbo = 0;
    GLuint referenceIbo = 0;
    unsigned frameCount = 0;
};

Frame& warmFrame() {
    static Frame* frame = [] {
        auto* created = new Frame();
        for (int i = 0; i < 20; ++i) {
            created->nativeFrame();
            created->referenceFrame();
        }
        return created;
    }();
    return *frame;
}

void perSprite(benchmark::State& state) {
    state.counters["per_sprite"] =
        benchmark::Counter(kSprites, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// What the flow's parallel argument selects: 0 serial, 1 with the worker.
void BM_FlowMatrixPasses(benchmark::State& state) {
    Frame& frame = warmFrame();
    frame.flow->setParallelEnabled(state.range(0) != 0);
    // The traversal left out: the passes alone.
    const NodeProxy::TraverseFunc traverse = frame.root->getTraverseHandle();
    frame.root->setTraverseHandle(nullptr);
    for (auto _ : state) {
        frame.move();
        frame.flow->render(frame.root, 1.0f / 60);
    }
    frame.root->setTraverseHandle(traverse);
    perSprite(state);
}
BENCHMARK(BM_FlowMatrixPasses)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FlowMatricesAssemblyBatching(benchmark::State& state) {
    Frame& frame = warmFrame();
    frame.flow->setParallelEnabled(state.range(0) != 0);
    for (auto _ : state) {
        frame.move();
        frame.flow->render(frame.root, 1.0f / 60);
    }
    perSprite(state);
}
BENCHMARK(BM_FlowMatricesAssemblyBatching)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NativeFrameWithDraw(benchmark::State& state) {
    Frame& frame = warmFrame();
    frame.flow->setParallelEnabled(state.range(0) != 0);
    frame.device->resetDrawCalls();
    for (auto _ : state) {
        frame.nativeFrame();
    }
    perSprite(state);
    // Draw calls per frame: 1 when the sprites batch into one model.
    state.counters["draws"] =
        static_cast<double>(frame.device->getDrawCalls()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NativeFrameWithDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_HandWrittenGLBatch(benchmark::State& state) {
    Frame& frame = warmFrame();
    for (auto _ : state) {
        frame.referenceFrame();
    }
    perSprite(state);
}
BENCHMARK(BM_HandWrittenGLBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The native frame and the hand-written batch one after the other, frame by
// frame: on a shared machine the load changes between two separate runs,
// within one iteration it hardly does. The native frame is the flow and the
// draw; the scripts' writes to the node memory before it are timed apart
// (scripts_us). flow_us is its CPU side, with the caches as the GL driver
// leaves them. The ratio is the goal's measure.
void BM_NativeOverHandWritten(benchmark::State& state) {
    Frame& frame = warmFrame();
    frame.flow->setParallelEnabled(state.range(0) != 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration scripts{};
    Clock::duration flow{};
    Clock::duration native{};
    Clock::duration reference{};
    for (auto _ : state) {
        const Clock::time_point scriptsStart = Clock::now();
        frame.move();
        const Clock::time_point start = Clock::now();
        frame.flow->render(frame.root, 1.0f / 60);
        const Clock::time_point flowEnd = Clock::now();
        frame.forward->render(&frame.scene, 1.0f / 60);
        glFinish();
        const Clock::time_point nativeEnd = Clock::now();
        frame.referenceFrame();
        scripts += start - scriptsStart;
        flow += flowEnd - start;
        native += nativeEnd - start;
        reference += Clock::now() - nativeEnd;
    }
    const auto perFrame = [&state](Clock::duration total) {
        return std::chrono::duration<double, std::micro>(total).count() / static_cast<double>(state.iterations());
    };
    state.counters["scripts_us"] = perFrame(scripts);
    state.counters["flow_us"] = perFrame(flow);
    state.counters["native_us"] = perFrame(native);
    state.counters["reference_us"] = perFrame(reference);
    state.counters["ratio"] = perFrame(native) / perFrame(reference);
}
BENCHMARK(BM_NativeOverHandWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
