/*
 * Each test starts from a restarted app and evaluates a prelude that binds gl to __gl, resets the
 * program and framebuffer bindings, and defines helpers for shaders and buffers. run wraps
 * callWithOutput and turns the result into text. collect runs a collection and drains the
 * autorelease pool with stdout captured. pixel and integer read GL state directly.
 */
#include "WebGLTest.h"

#include <cstdio>

#include "base/AutoreleasePool.h"
#include "base/PoolManager.h"

namespace keeltest {

namespace {

// The helpers every test script may use.
const char* const kPrelude = R"(
var gl = __gl;
gl.useProgram(null);
gl.bindFramebuffer(36160, null);
function compileProgram(vertexSource, fragmentSource) {
    var vs = gl.createShader(35633); gl.shaderSource(vs, vertexSource); gl.compileShader(vs);
    var fs = gl.createShader(35632); gl.shaderSource(fs, fragmentSource); gl.compileShader(fs);
    var p = gl.createProgram(); gl.attachShader(p, vs); gl.attachShader(p, fs);
    gl.bindAttribLocation(p, 0, 'a_position'); gl.linkProgram(p);
    return p;
}
function colorProgram() {
    return compileProgram('attribute vec2 a_position; void main() { gl_Position = vec4(a_position, 0.0, 1.0); }',
        'precision mediump float; uniform vec4 u_color; void main() { gl_FragColor = u_color; }');
}
function floatBuffer(values) {
    var b = gl.createBuffer(); gl.bindBuffer(34962, b); gl.bufferData(34962, new Float32Array(values), 35044);
    return b;
}
)";

} // namespace

void WebGLTest::SetUp() {
    AppTest::SetUp();
    // The prelude must run after the restart in AppTest::SetUp, which drops all script state.
    eval(kPrelude);
}

WebGLTest::Output WebGLTest::run(const std::string& code) {
    const Call call = callWithOutput(code);
    return {call.result.toStringForce(), call.out, call.err};
}

std::string WebGLTest::collect() {
    fflush(stdout);
    testing::internal::CaptureStdout();
    se::ScriptEngine::getInstance()->garbageCollect();
    keel::PoolManager::getInstance()->getCurrentPool()->clear();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string WebGLTest::pixel(int x, int y) {
    unsigned char rgba[4] = {};
    // The read comes from the bound read framebuffer. Because the array starts zeroed, a read that
    // writes nothing gives "0,0,0,0".
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::to_string(rgba[0]) + "," + std::to_string(rgba[1]) + "," + std::to_string(rgba[2]) + "," +
           std::to_string(rgba[3]);
}

GLint WebGLTest::integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace keeltest
