// `__gl` functions that set GL state from plain numbers: one line each,
// the blend and depth-range ones after their WebGL checks.

#include "renderer/gfx/GLStateCache.h"
#include "scripting/js-bindings/manual/jsb_opengl_bind.hpp"
#include "scripting/js-bindings/manual/jsb_opengl_functions.hpp"

namespace {

using jsb_gl::Check;

// Only these three equations are accepted; any other value, GL_MIN and GL_MAX included, makes the
// callers fail with GL_INVALID_ENUM before GL is reached.
bool isBlendEquation(GLenum mode) {
    return mode == GL_FUNC_ADD || mode == GL_FUNC_SUBTRACT || mode == GL_FUNC_REVERSE_SUBTRACT;
}

// A constant colour factor cannot meet a constant alpha factor.
bool mixesConstantFactors(GLenum a, GLenum b) {
    // Either order counts: CONSTANT_COLOR with ONE_MINUS_CONSTANT_ALPHA mixes, as does the
    // reverse, while two colour factors or two alpha factors do not.
    auto isColor = [](GLenum f) { return f == GL_CONSTANT_COLOR || f == GL_ONE_MINUS_CONSTANT_COLOR; };
    auto isAlpha = [](GLenum f) { return f == GL_CONSTANT_ALPHA || f == GL_ONE_MINUS_CONSTANT_ALPHA; };
    return (isColor(a) && isAlpha(b)) || (isAlpha(a) && isColor(b));
}

// When the mode is refused GL is never called, so the blend state stays as it was and only the
// returned error tells of the refusal.
Check blendEquation(GLenum mode) {
    if (!isBlendEquation(mode)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    glBlendEquation(mode);
    return jsb_gl::ok();
}

Check blendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
    // Both modes must pass; a bad one in either place refuses the whole call, and neither is set.
    if (!isBlendEquation(modeRGB) || !isBlendEquation(modeAlpha)) {
        return jsb_gl::fail(GL_INVALID_ENUM);
    }
    glBlendEquationSeparate(modeRGB, modeAlpha);
    return jsb_gl::ok();
}

Check blendFunc(GLenum source, GLenum destination) {
    // Each factor may be valid alone, so a mixed pair is reported as GL_INVALID_OPERATION and not
    // GL_INVALID_ENUM; other factor values go to GL unchecked here.
    if (mixesConstantFactors(source, destination)) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    glBlendFunc(source, destination);
    return jsb_gl::ok();
}

Check blendFuncSeparate(GLenum sourceRGB, GLenum destinationRGB, GLenum sourceAlpha, GLenum destinationAlpha) {
    // Only the colour source and destination pair is compared here; the alpha pair reaches GL as
    // given.
    if (mixesConstantFactors(sourceRGB, destinationRGB)) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    glBlendFuncSeparate(sourceRGB, destinationRGB, sourceAlpha, destinationAlpha);
    return jsb_gl::ok();
}

Check depthRange(GLfloat zNear, GLfloat zFar) {
    // Equal values pass, as with 0.5 and 0.5, giving a flat range; 0.6 and 0.4 fail.
    if (zNear > zFar) {
        return jsb_gl::fail(GL_INVALID_OPERATION);
    }
    glDepthRangef(zNear, zFar);
    return jsb_gl::ok();
}

} // namespace

// Each line binds a script name to a function that takes plain numbers. The first five go through
// the checks above, and the rest call GL or the glcache wrappers directly.
JSB_GL_BIND(JSB_glBlendEquation, blendEquation)
JSB_GL_BIND(JSB_glBlendEquationSeparate, blendEquationSeparate)
JSB_GL_BIND(JSB_glBlendFunc, blendFunc)
JSB_GL_BIND(JSB_glBlendFuncSeparate, blendFuncSeparate)
JSB_GL_BIND(JSB_glDepthRangef, depthRange)
JSB_GL_BIND(JSB_glBlendColor, glBlendColor)
JSB_GL_BIND(JSB_glClear, glClear)
JSB_GL_BIND(JSB_glClearColor, glClearColor)
JSB_GL_BIND(JSB_glClearDepthf, glClearDepthf)
JSB_GL_BIND(JSB_glClearStencil, glClearStencil)
JSB_GL_BIND(JSB_glColorMask, glColorMask)
JSB_GL_BIND(JSB_glCullFace, glCullFace)
JSB_GL_BIND(JSB_glDepthFunc, glDepthFunc)
JSB_GL_BIND(JSB_glDepthMask, glDepthMask)
JSB_GL_BIND(JSB_glDisable, glDisable)
JSB_GL_BIND(JSB_glDisableVertexAttribArray, keel::glcache::disableVertexAttribArray)
JSB_GL_BIND(JSB_glEnableVertexAttribArray, keel::glcache::enableVertexAttribArray)
JSB_GL_BIND(JSB_glFinish, glFinish)
JSB_GL_BIND(JSB_glFlush, glFlush)
JSB_GL_BIND(JSB_glFrontFace, glFrontFace)
JSB_GL_BIND(JSB_glHint, glHint)
JSB_GL_BIND(JSB_glLineWidth, glLineWidth)
JSB_GL_BIND(JSB_glPolygonOffset, glPolygonOffset)
JSB_GL_BIND(JSB_glReleaseShaderCompiler, glReleaseShaderCompiler)
JSB_GL_BIND(JSB_glSampleCoverage, glSampleCoverage)
JSB_GL_BIND(JSB_glScissor, keel::glcache::scissor)
JSB_GL_BIND(JSB_glStencilFunc, glStencilFunc)
JSB_GL_BIND(JSB_glStencilFuncSeparate, glStencilFuncSeparate)
JSB_GL_BIND(JSB_glStencilMask, glStencilMask)
JSB_GL_BIND(JSB_glStencilMaskSeparate, glStencilMaskSeparate)
JSB_GL_BIND(JSB_glStencilOp, glStencilOp)
JSB_GL_BIND(JSB_glStencilOpSeparate, glStencilOpSeparate)
JSB_GL_BIND(JSB_glViewport, keel::glcache::viewport)
JSB_GL_BIND(JSB_glVertexAttrib1f, glVertexAttrib1f)
JSB_GL_BIND(JSB_glVertexAttrib2f, glVertexAttrib2f)
JSB_GL_BIND(JSB_glVertexAttrib3f, glVertexAttrib3f)
JSB_GL_BIND(JSB_glVertexAttrib4f, glVertexAttrib4f)
