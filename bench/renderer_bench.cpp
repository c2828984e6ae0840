// A frame of 1,000 models with one effect through the forward renderer,
// against the same GL draws issued directly: per model the two world
// matrices and the draw, on one context. The main thread's CPU time is
// measured; the driver finishing the frame is left out of both.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/linux/KLEAGLView.h"
#include "renderer/core/Effect.h"
#include "renderer/core/ForwardRenderer.h"
#include "renderer/core/Model.h"
#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Scene.h"
#include "support/HeadlessRenderer.h"

namespace {

using namespace keel::renderer;

// Laid out 40 per row by the constructor, so 1,000 models make 25 rows.
constexpr int kModels = 1000;
constexpr int kSize = 64;

// The inverse transpose turns the normal (0, 0, 1), so each model's draw needs both world matrices
// uploaded.
const char* const kVertexShader = R"(
precision highp float;
uniform mat4 kl_matViewProj;
uniform mat4 kl_matWorld;
uniform mat4 kl_matWorldIT;
attribute vec2 a_position;
attribute vec2 a_uv0;
varying float v_light;
void main() {
    v_light = normalize((kl_matWorldIT * vec4(0.0, 0.0, 1.0, 0.0)).xyz).z;
    gl_Position = kl_matViewProj * kl_matWorld * vec4(a_position, 0.0, 1.0);
}
)";
const char* const kFragmentShader = R"(
precision mediump float;
uniform vec4 color;
varying float v_light;
void main() { gl_FragColor = color * v_light; }
)";

// Built once by warmFrame; renderFrame and directFrame draw the same models with the same program,
// vertex buffer and camera.
struct Frame {
    Frame() {
        view = keelbench::openHeadlessView(kSize);
        device = DeviceGraphics::getInstance();
        // Two float pairs per vertex give a 16-byte stride with a_uv0 at byte 8, which
        // directFrame's attribute setup repeats by hand.
        format = new VertexFormat({{"a_position", 2, GL_FLOAT, false}, {"a_uv0", 2, GL_FLOAT, false}});
        // Two triangles of six vertices, four floats each: 24 floats.
        const float quad[24] = {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, -1, 0, 0, 1, 1, 1, 1, -1, 1, 0, 1};
        vertices = new VertexBuffer();
        vertices->init(device, format, GL_STATIC_DRAW, quad, sizeof(quad), 6);

        ProgramLib::Template shader;
        shader.name = "bench";
        shader.vert = kVertexShader;
        shader.frag = kFragmentShader;
        renderer = new ForwardRenderer();
        renderer->init(device, {shader}, nullptr, kSize, kSize);

        const float white[4] = {1, 1, 1, 1};
        Pass::PropertyMap properties;
        properties.emplace(std::hash<std::string>{}("color"),
                           Technique::Parameter("color", Technique::Parameter::Type::COLOR4, white, 1));
        effect = keelbench::onePassEffect("bench", "opaque", properties);

        InputAssembler ia;
        // Every model gets this one assembler, so all of them draw the same vertex buffer.
        ia.setVertexBuffer(vertices);
        for (int i = 0; i < kModels; ++i) {
            auto model = std::make_unique<Model>();
            model->setEffect(effect);
            model->setInputAssembler(ia);
            // Small quads spread over the view.
            const float x = static_cast<float>(i % 40) / 20.0f - 1.0f;
            // For i = 41: x = 1/20 - 1 = -0.95 and y = 1/12.5 - 1 = -0.92; the last row, i / 40 =
            // 24, sits at y = 0.92.
            const float y = static_cast<float>(i / 40) / 12.5f - 1.0f;
            keel::Mat4::createTranslation(keel::Vec3(x, y, 0), &model->worldMatrix);
            // Scaling by 0.02 shrinks the two-unit quad to 0.04 units per side.
            model->worldMatrix.scale(0.02f, 0.02f, 1);
            models.push_back(std::move(model));
        }

        camera = keelbench::orthographicCamera();
        scene.addCamera(camera);
    }

    // Every model is added to the scene before each render, so that adding is part of the timed
    // frame.
    void renderFrame() {
        for (const auto& model : models) {
            scene.addModel(model.get());
        }
        renderer->render(&scene, 1.0f / 60);
    }

    // What the renderer sends for the same frame, written out by hand.
    void directFrame() {
        glViewport(0, 0, kSize, kSize);
        glClearColor(0.2f, 0.3f, 0.47f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Looked up by the same name hash and the defines hash captured in warmFrame, so the
        // direct side reuses the program the renderer compiled; if none is found the frame is only
        // cleared.
        Program* program = renderer->getProgramLib()->getProgram(std::hash<std::string>{}("bench"), directDefinesHash,
                                                                 {&renderer->getDefines()});
        if (program == nullptr) {
            return;
        }
        // The state a default pass asks for: back faces culled, the stencil
        // test on and always passing, no blend, no depth test.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glEnable(GL_STENCIL_TEST);
        glStencilFuncSeparate(GL_FRONT_AND_BACK, GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(GL_FRONT_AND_BACK, GL_KEEP, GL_KEEP, GL_KEEP);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glUseProgram(program->getHandle());
        GLint world = -1;
        GLint worldIT = -1;
        // A uniform that is not found keeps location -1, and GL ignores uploads to -1.
        for (const Program::Uniform& uniform : program->getUniforms()) {
            if (uniform.name == "kl_matWorld") {
                world = uniform.location;
            } else if (uniform.name == "kl_matWorldIT") {
                worldIT = uniform.location;
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, vertices->getHandle());
        // Every attribute is read as two floats; only a_uv0 is offset by 8 bytes.
        for (const Program::Attribute& attribute : program->getAttributes()) {
            glEnableVertexAttribArray(static_cast<GLuint>(attribute.location));
            glVertexAttribPointer(static_cast<GLuint>(attribute.location), 2, GL_FLOAT, GL_FALSE, 16,
                                  reinterpret_cast<const void*>(attribute.name == "a_uv0" ? 8 : 0));
        }
        for (const auto& model : models) {
            // The inverse transpose precomputed: the direct side does no math.
            glUniformMatrix4fv(world, 1, GL_FALSE, model->worldMatrix.m);
            // The model's index comes from its address within models; inverseTransposes was filled
            // in that same order.
            glUniformMatrix4fv(worldIT, 1, GL_FALSE, inverseTransposes[&model - &models[0]].m);
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        // Called after raw GL calls made outside the device, so its cached state is not trusted on
        // the next renderer frame.
        DeviceGraphics::markStateStale();
    }

    std::unique_ptr<KLEAGLView> view;
    DeviceGraphics* device = nullptr;
    VertexFormat* format = nullptr;
    VertexBuffer* vertices = nullptr;
    ForwardRenderer* renderer = nullptr;
    Effect* effect = nullptr;
    Camera* camera = nullptr;
    Scene scene;
    std::vector<std::unique_ptr<Model>> models;
    // One matrix per model, filled once in warmFrame.
    std::vector<keel::Mat4> inverseTransposes;
    size_t directDefinesHash = 0;
};

// Built on the first call and never freed. Thirty renderer frames run first so the program exists
// before its defines hash and the matrices are read; thirty direct frames follow.
Frame& warmFrame() {
    static Frame* frame = [] {
        auto* created = new Frame();
        for (int i = 0; i < 30; ++i) {
            created->renderFrame();
            glFinish();
        }
        // The program the renderer chose, and the matrices the direct side sends.
        const Pass* pass = created->effect->getPasses()[0];
        // The hash as it stands after extractDefines becomes directDefinesHash, the key
        // directFrame uses to find the renderer's program.
        size_t hash = created->renderer->getDefinesHash();
        std::vector<const Pass::DefineMap*> maps;
        pass->extractDefines(hash, maps);
        created->directDefinesHash = hash;
        for (const auto& model : created->models) {
            keel::Mat4 m = model->worldMatrix;
            // Inverting and then transposing gives the inverse transpose the shader expects in
            // kl_matWorldIT.
            m.inverse();
            m.transpose();
            created->inverseTransposes.push_back(m);
        }
        for (int i = 0; i < 30; ++i) {
            created->directFrame();
            glFinish();
        }
        return created;
    }();
    return *frame;
}

void BM_ForwardRenderer1000Models(benchmark::State& state) {
    Frame& frame = warmFrame();
    for (auto _ : state) {
        frame.renderFrame();
        // Waiting for the driver happens with the timer paused, so frames do not queue up, yet
        // finishing them is not counted.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    // Counting models as items makes the reported rate models per second.
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_ForwardRenderer1000Models)->Unit(benchmark::kMicrosecond);

void BM_DirectGL1000Models(benchmark::State& state) {
    Frame& frame = warmFrame();
    for (auto _ : state) {
        frame.directFrame();
        // Paused the same way as the forward-renderer benchmark, so both time only the main
        // thread's issuing of the frame.
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_DirectGL1000Models)->Unit(benchmark::kMicrosecond);

} // namespace
