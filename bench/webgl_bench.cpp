// The `__gl` binding's own cost, measured from script loops (V8 --jitless,
// as in the product) on one GL context:
// - uniform4f and a drawArrays of a 3-vertex buffer through `__gl`, against
//   raw V8 callbacks that make the same GL call with nothing around it;
// - a batch of 1,000 uniform4f commands through `_flushCommands`, against
//   1,000 direct `__gl.uniform4f` calls, per command (the batch prefilled,
//   and with the script filling it in the loop).

#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <memory>
#include <string>

#include "platform/linux/KLEAGLView.h"
#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_module_register.h"

namespace {

// Loop lengths per timed run: 10,000 uniform calls, or 200 draws.
constexpr int kCallsPerRun = 10000;
constexpr int kDrawsPerRun = 200;
// A batch holds 1,000 commands of six floats each, so 6,000 floats go to each flush.
constexpr int kCommandsPerBatch = 1000;

// The bare callback: it checks for five numbers and calls glUniform4f with nothing around it. Any
// other arguments make it a no-op, so a mismatched script call costs only the checks.
void rawUniform4f(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() != 5 || !info[0]->IsNumber() || !info[1]->IsNumber() || !info[2]->IsNumber() ||
        !info[3]->IsNumber() || !info[4]->IsNumber()) {
        return;
    }
    glUniform4f(static_cast<GLint>(info[0].As<v8::Number>()->Value()),
                static_cast<GLfloat>(info[1].As<v8::Number>()->Value()),
                static_cast<GLfloat>(info[2].As<v8::Number>()->Value()),
                static_cast<GLfloat>(info[3].As<v8::Number>()->Value()),
                static_cast<GLfloat>(info[4].As<v8::Number>()->Value()));
}

// Same pattern as rawUniform4f, for three numeric arguments.
void rawDrawArrays(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() != 3 || !info[0]->IsNumber() || !info[1]->IsNumber() || !info[2]->IsNumber()) {
        return;
    }
    glDrawArrays(static_cast<GLenum>(info[0].As<v8::Number>()->Value()),
                 static_cast<GLint>(info[1].As<v8::Number>()->Value()),
                 static_cast<GLsizei>(info[2].As<v8::Number>()->Value()));
}

// Defined on `__gl` itself, so the script reaches both kinds of function
// the same way.
void installRaw(const char* name, v8::FunctionCallback callback) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::Isolate* isolate = engine->_getIsolate();
    v8::HandleScope handleScope(isolate);
    // The engine's own isolate and context, so the function lands in the same global that holds
    // `__gl`.
    v8::Local<v8::Context> context = engine->_getContext();
    v8::Local<v8::Function> function =
        v8::FunctionTemplate::New(isolate, callback)->GetFunction(context).ToLocalChecked();
    v8::Local<v8::Object> gl = context->Global()
                                   ->Get(context, v8::String::NewFromUtf8Literal(isolate, "__gl"))
                                   .ToLocalChecked()
                                   .As<v8::Object>();
    // Check aborts if the property cannot be set.
    gl->Set(context, v8::String::NewFromUtf8(isolate, name).ToLocalChecked(), function).Check();
}

// One context, engine and `__gl` scene: a program with a vec4 uniform and
// one attribute read from a 3-vertex buffer.
struct Scene {
    Scene() {
        view.reset(KLEAGLView::viewWithFrame(16, 16, KLEAGLView::ColorFormat::RGBA8, 0, false, nullptr, false, 0, 1));
        view->layoutSubviews();
        keel::glcache::reset();
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        // Modules are registered and the engine started before installRaw, which needs `__gl` to
        // exist already.
        jsb_register_all_modules();
        engine->start();
        installRaw("rawUniform4f", rawUniform4f);
        installRaw("rawDrawArrays", rawDrawArrays);
        // Compiles and links a program, feeds attribute 0 from a 3-vertex buffer, and makes
        // `batch`. fillBatch(base) writes 1,000 six-float commands into it, the third float of
        // command i being base + i * 1e-6.
        const std::string setup =
            std::string("var gl = __gl;"
            "var vs = gl.createShader(35633);"
            "gl.shaderSource(vs, 'attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }');"
            "gl.compileShader(vs);"
            "var fs = gl.createShader(35632);"
            "gl.shaderSource(fs, 'precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }');"
            "gl.compileShader(fs);"
            "var program = gl.createProgram();"
            "gl.attachShader(program, vs); gl.attachShader(program, fs); gl.linkProgram(program);"
            "gl.useProgram(program);"
            "var loc = gl.getUniformLocation(program, 'c');"
            "var buffer = gl.createBuffer();"
            "gl.bindBuffer(34962, buffer);"
            "gl.bufferData(34962, new Float32Array([-1, -1, -0.9, -1, -1, -0.9]), 35044);"
            "gl.enableVertexAttribArray(0);"
            "gl.vertexAttribPointer(0, 2, 5126, false, 0, 0);"
            "var batch = new Float32Array(") +
            std::to_string(kCommandsPerBatch * 6) +
            ");"
            "function fillBatch(base) {"
            "  for (var i = 0, p = 0; i < " +
            std::to_string(kCommandsPerBatch) +
            "; ++i) {"
            "    batch[p++] = 79; batch[p++] = loc; batch[p++] = base + i * 1e-6; batch[p++] = 0;"
            "    batch[p++] = 0; batch[p++] = 1;"
            "  }"
            "}"
            "fillBatch(0);";
        engine->evalString(setup.c_str());
        // Waits for the setup's GL work, so it does not spill into the first timed iteration.
        glFinish();
    }

    std::unique_ptr<KLEAGLView> view;
};

// Built by whichever benchmark runs first and kept until exit, so every benchmark shares one
// context, program and buffer.
Scene& scene() {
    static Scene s;
    return s;
}

void runScript(benchmark::State& state, const std::string& body, int callsPerRun) {
    // Forces the scene to be built before any timing starts.
    scene();
    // The whole loop runs inside one eval, so the cost of the eval is spread over callsPerRun
    // calls. gl.getError() gives the run a result to consume.
    const std::string loop = "(function() { for (var i = 0; i < " + std::to_string(callsPerRun) + "; ++i) { " +
                             body + " } return gl.getError(); })()";
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    for (auto _ : state) {
        se::Value result;
        engine->evalString(loop.c_str(), -1, &result);
        benchmark::DoNotOptimize(result.toNumber());
    }
    // Outside the timed loop: it drains queued GL work before the stats are reported.
    glFinish();
    // For example, BM_Uniform4fThroughGl records 10,000 items per iteration.
    state.SetItemsProcessed(state.iterations() * callsPerRun);
}

void BM_Uniform4fThroughGl(benchmark::State& state) {
    runScript(state, "gl.uniform4f(loc, i * 1e-6, 0, 0, 1);", kCallsPerRun);
}
BENCHMARK(BM_Uniform4fThroughGl)->Unit(benchmark::kMicrosecond);

void BM_Uniform4fRawCallback(benchmark::State& state) {
    runScript(state, "gl.rawUniform4f(loc, i * 1e-6, 0, 0, 1);", kCallsPerRun);
}
BENCHMARK(BM_Uniform4fRawCallback)->Unit(benchmark::kMicrosecond);

void BM_DrawArraysThroughGl(benchmark::State& state) {
    runScript(state, "gl.drawArrays(4, 0, 3);", kDrawsPerRun);
}
BENCHMARK(BM_DrawArraysThroughGl)->Unit(benchmark::kMicrosecond);

void BM_DrawArraysRawCallback(benchmark::State& state) {
    runScript(state, "gl.rawDrawArrays(4, 0, 3);", kDrawsPerRun);
}
BENCHMARK(BM_DrawArraysRawCallback)->Unit(benchmark::kMicrosecond);

// Items are commands: 1,000 per batch.
void BM_CommandBufferPrefilledBatch(benchmark::State& state) {
    // One flush per iteration; the item count runScript set (1 per iteration) is overwritten below
    // with 1,000 commands.
    runScript(state, "gl._flushCommands(" + std::to_string(kCommandsPerBatch * 6) + ", batch, 0);", 1);
    state.SetItemsProcessed(state.iterations() * kCommandsPerBatch);
}
BENCHMARK(BM_CommandBufferPrefilledBatch)->Unit(benchmark::kMicrosecond);

void BM_CommandBufferFilledByScript(benchmark::State& state) {
    // The loop runs once with i at 0, so every iteration rewrites the same 6,000 floats, and the
    // fill is timed along with the flush.
    runScript(state, "fillBatch(i); gl._flushCommands(" + std::to_string(kCommandsPerBatch * 6) + ", batch, 0);", 1);
    state.SetItemsProcessed(state.iterations() * kCommandsPerBatch);
}
BENCHMARK(BM_CommandBufferFilledByScript)->Unit(benchmark::kMicrosecond);

void BM_DirectCallsForABatch(benchmark::State& state) {
    // The same 1,000 calls a batch carries, so items per second compare per command with the batch
    // benchmarks.
    runScript(state, "gl.uniform4f(loc, i * 1e-6, 0, 0, 1);", kCommandsPerBatch);
}
BENCHMARK(BM_DirectCallsForABatch)->Unit(benchmark::kMicrosecond);

} // namespace
