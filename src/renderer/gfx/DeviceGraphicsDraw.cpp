// The draw of the graphics device: committing the next render state (only
// what differs from the current one, or everything when GL was changed
// behind the device's back), the draw call, and the swap of the states.

#include <algorithm>
#include <cstdint>

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/FrameBuffer.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/GLStateCache.h"
#include "renderer/gfx/IndexBuffer.h"
#include "renderer/gfx/Program.h"
#include "renderer/gfx/Texture.h"
#include "renderer/gfx/VertexBuffer.h"
#include "renderer/gfx/VertexFormat.h"

namespace keel {
namespace renderer {

namespace {

// Maps a GL index type to its size in bytes. Any other type gives 0, and drawIsInRange treats that
// as an unknown format and refuses the draw.
uint32_t indexBytesOf(uint16_t format) {
    switch (format) {
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_UNSIGNED_INT:
        return 4;
    default:
        return 0;
    }
}

// Only the two RGB constant factors are checked. On enabling blend, commitBlendStates sends the
// blend color when the commit is forced or a source or destination factor is one of these.
bool isConstantColorFactor(uint16_t factor) {
    return factor == GL_CONSTANT_COLOR || factor == GL_ONE_MINUS_CONSTANT_COLOR;
}

// Whether `first` + `count` elements fit in `capacity`, without overflow.
bool fits(uint64_t first, uint64_t count, uint64_t capacity) {
    // Checking first against capacity before subtracting keeps capacity - first from wrapping. For
    // example, with a capacity of 10, first 6 and count 4 fit, but first 6 and count 5 do not.
    return first <= capacity && count <= capacity - first;
}

} // namespace

// The steps run in a fixed order: check the program, check the range, commit the state, draw, then
// swap the states. A refused draw resets the next state, so everything set since the previous draw
// is dropped and must be set again.
void DeviceGraphics::draw(size_t base, int32_t count) {
    RenderState& next = *_nextState;
    // Every later commit reads the program (attributes, handle, uniforms), so a draw without one
    // stops here.
    if (next.program == nullptr) {
        gfxLog("W/renderer: draw without a program skipped");
        next.reset();
        return;
    }
    // A negative count is refused before drawIsInRange widens it to an unsigned 64-bit value.
    if (count < 0 || !drawIsInRange(base, count)) {
        next.reset();
        return;
    }
    // A skipped draw never reaches this call, so a pending stale mark carries over to the next
    // accepted draw.
    const bool force = consumeStale();
    if (force) {
        reapplyUnmanagedState();
    }
    // Vertex attributes are pointed at before the program is used. Textures and uniforms come
    // after commitProgram, because uniforms go to the program GL is using.
    commitBlendStates(force);
    commitDepthStates(force);
    commitStencilStates(force);
    commitCullMode(force);
    commitVertexBuffer(force);
    commitIndexBuffer(force);
    // When this reports a change, commitUniforms resends every recorded uniform the program
    // declares, not only the dirty ones.
    const bool programChanged = commitProgram(force);
    commitTextures(force);
    commitUniforms(programChanged);

    IndexBuffer* indexBuffer = next.indexBuffer;
    if (indexBuffer != nullptr) {
        // The start is a byte offset into the bound element buffer. For example, base 6 with
        // 2-byte indices starts 12 bytes in.
        const uintptr_t offset = base * indexBuffer->getBytesPerIndex();
        glDrawElements(next.primitiveType, count, indexBuffer->getFormat(), reinterpret_cast<const void*>(offset));
    } else {
        // Without indices, base is the first vertex; drawIsInRange has already kept base + count
        // within every stream it checked.
        glDrawArrays(next.primitiveType, static_cast<GLint>(base), count);
    }
    ++_drawCalls;

    // The committed state becomes the one the next draw diffs against. The old current object is
    // reused as the next state and reset to the defaults, so each draw sets its state from scratch
    // without any allocation.
    std::swap(_nextState, _currentState);
    _nextState->reset();
}

// A draw must not make GL read past a buffer: indices beyond the index
// buffer's store, or (without indices) vertices beyond a stream's store.
bool DeviceGraphics::drawIsInRange(size_t base, int32_t count) const {
    // Only the index buffer is checked when one is set; vertex streams are checked only for
    // non-indexed draws.
    const RenderState& next = *_nextState;
    if (IndexBuffer* indexBuffer = next.indexBuffer) {
        const uint32_t indexBytes = indexBytesOf(indexBuffer->getFormat());
        const uint64_t stride = indexBuffer->getBytesPerIndex();
        // A handle of 0 means the buffer has no GL store left to read.
        if (indexBuffer->getHandle() == 0 || indexBytes == 0) {
            gfxLog("E/renderer: draw skipped: the index buffer is destroyed or of an unknown format");
            return false;
        }
        const uint64_t store = indexBuffer->getStoreBytes();
        // When base times stride would pass the store, the start is pinned to UINT64_MAX so fits
        // fails without forming an overflowing product. For example, with a store of 100 bytes and
        // a stride of 2, base 60 is above 50 and is refused. A stride of 0 gives a start of 0.
        const uint64_t firstByte = stride != 0 && base > store / stride ? UINT64_MAX : base * stride;
        // For example, with a store of 100 bytes, base 45 and 2-byte indices start at byte 90. Ten
        // indices need 20 bytes, but only 10 remain, so the draw is refused.
        if (!fits(firstByte, static_cast<uint64_t>(count) * indexBytes, store)) {
            gfxLog("E/renderer: draw skipped: %d indices from %zu exceed the index buffer", count, base);
            return false;
        }
        return true;
    }
    // Streams without a buffer, without a format, with a zero-size format or with a destroyed
    // buffer are skipped rather than refused.
    for (int32_t stream = 0; stream <= next.maxStream; ++stream) {
        VertexBuffer* buffer = next.getVertexBuffer(static_cast<size_t>(stream));
        VertexFormat* format = buffer != nullptr ? buffer->getFormat() : nullptr;
        if (format == nullptr || format->getBytes() == 0 || buffer->getHandle() == 0) {
            continue;
        }
        // Capacity is counted in whole vertices. For example, 1000 bytes with a 20-byte vertex
        // gives 50.
        const uint64_t capacity = buffer->getStoreBytes() / format->getBytes();
        const uint64_t start = static_cast<uint64_t>(next.getVertexBufferOffset(static_cast<size_t>(stream)));
        // Checking in two steps avoids summing start + base + count at once. For example, with
        // capacity 50, start 10 and base 30, position 40 fits, but 15 vertices from there exceed
        // the remaining 10.
        if (!fits(start, base, capacity) || !fits(start + base, static_cast<uint64_t>(count), capacity)) {
            gfxLog("E/renderer: draw skipped: %d vertices from %zu exceed the vertex buffer of stream %d", count,
                   base, stream);
            return false;
        }
    }
    return true;
}

// GL state the device sets once and never tracks; code that shares the
// context may have changed it.
void DeviceGraphics::reapplyUnmanagedState() {
    // This runs only on a forced commit. The viewport and scissor are resent only when their
    // recorded width or height is nonzero.
    bindCurrentFrameBuffer();
    if (_viewport[2] != 0 || _viewport[3] != 0) {
        glcache::viewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
    }
    if (_scissor[2] != 0 || _scissor[3] != 0) {
        glcache::scissor(_scissor[0], _scissor[1], _scissor[2], _scissor[3]);
    }
    // These are fixed values the device's draws rely on and never diff, so they are simply forced
    // again.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthRangef(0, 1);
}

// --- blend ---

void DeviceGraphics::sendBlendColor() {
    // For example, 0xFF800000 gives red 1.0, green 128/255, blue 0 and alpha 0.
    const uint32_t color = _nextState->blendColor;
    glBlendColor(static_cast<float>(color >> 24) / 255.0f, static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f);
}

// In combined mode, the RGB factors and equation apply to alpha as well.
void DeviceGraphics::sendBlendFunctions() {
    const RenderState& n = *_nextState;
    if (n.blendSeparation) {
        glBlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
        glBlendEquationSeparate(n.blendEq, n.blendAlphaEq);
    } else {
        glBlendFunc(n.blendSrc, n.blendDst);
        glBlendEquation(n.blendEq);
    }
}

// A blend toggle or a forced commit sends the whole blend setup at once. Turning blend off sends
// nothing else, and turning it on later differs from the current state, so the full setup is sent
// then.
void DeviceGraphics::commitBlendStates(bool force) {
    const RenderState& n = *_nextState;
    const RenderState& c = *_currentState;
    if (force || n.blend != c.blend) {
        if (!n.blend) {
            glDisable(GL_BLEND);
            return;
        }
        glEnable(GL_BLEND);
        if (force || isConstantColorFactor(n.blendSrc) || isConstantColorFactor(n.blendDst)) {
            sendBlendColor();
        }
        sendBlendFunctions();
        return;
    }
    // With blend off in both states, no other blend field affects GL, so differences are ignored.
    if (!n.blend) {
        return;
    }
    if (n.blendColor != c.blendColor) {
        sendBlendColor();
    }
    // Switching between separate and combined modes changes which calls apply, so both the
    // functions and the equations are resent.
    if (n.blendSeparation != c.blendSeparation) {
        sendBlendFunctions();
        return;
    }
    // In combined mode, only the RGB fields are compared, because the alpha fields are not sent.
    if (!n.blendSeparation) {
        if (n.blendSrc != c.blendSrc || n.blendDst != c.blendDst) {
            glBlendFunc(n.blendSrc, n.blendDst);
        }
        if (n.blendEq != c.blendEq) {
            glBlendEquation(n.blendEq);
        }
        return;
    }
    if (n.blendSrc != c.blendSrc || n.blendDst != c.blendDst || n.blendSrcAlpha != c.blendSrcAlpha ||
        n.blendDstAlpha != c.blendDstAlpha) {
        glBlendFuncSeparate(n.blendSrc, n.blendDst, n.blendSrcAlpha, n.blendDstAlpha);
    }
    if (n.blendEq != c.blendEq || n.blendAlphaEq != c.blendAlphaEq) {
        glBlendEquationSeparate(n.blendEq, n.blendAlphaEq);
    }
}

// --- depth ---

void DeviceGraphics::commitDepthStates(bool force) {
    // The next state is writable because a depth write without the test is rewritten as the test
    // on with GL_ALWAYS. That rewrite becomes the current state after the swap, so the next diff
    // sees the test as on.
    RenderState& n = *_nextState;
    const RenderState& c = *_currentState;
    if (force) {
        // A depth write needs the test on to happen.
        if (!n.depthTest && n.depthWrite) {
            n.depthTest = true;
            n.depthFunc = GL_ALWAYS;
        }
        if (n.depthTest) {
            glEnable(GL_DEPTH_TEST);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        glDepthFunc(n.depthFunc);
        glDepthMask(n.depthWrite ? GL_TRUE : GL_FALSE);
        return;
    }
    // On enabling, the function and mask are both sent, because either may have changed while the
    // test was off.
    if (n.depthTest != c.depthTest) {
        if (!n.depthTest) {
            glDisable(GL_DEPTH_TEST);
            return;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(n.depthFunc);
        glDepthMask(n.depthWrite ? GL_TRUE : GL_FALSE);
        return;
    }
    if (n.depthWrite != c.depthWrite) {
        glDepthMask(n.depthWrite ? GL_TRUE : GL_FALSE);
    }
    // The last branch is reached only when the test stays off in both states but a write is
    // wanted; it applies the same rewrite as the forced path.
    if (n.depthTest) {
        if (n.depthFunc != c.depthFunc) {
            glDepthFunc(n.depthFunc);
        }
    } else if (n.depthWrite) {
        n.depthTest = true;
        n.depthFunc = GL_ALWAYS;
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
}

// --- stencil ---

void DeviceGraphics::sendStencil() {
    // In combined mode, the front fields are sent to both faces.
    const RenderState& n = *_nextState;
    if (n.stencilSeparation) {
        glStencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        glStencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
        glStencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
        glStencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
        glStencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
        glStencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack, n.stencilZPassOpBack);
    } else {
        glStencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        glStencilMask(n.stencilWriteMaskFront);
        glStencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
    }
}

// The stencil state is sent even when the test ends up off, with the test enabled around it when
// it is on. GL then holds the recorded values either way, which keeps later diffs against the
// current state correct.
void DeviceGraphics::commitStencilStates(bool force) {
    const RenderState& n = *_nextState;
    const RenderState& c = *_currentState;
    if (force || n.stencilTest != c.stencilTest) {
        if (n.stencilTest) {
            glEnable(GL_STENCIL_TEST);
        }
        sendStencil();
        if (!n.stencilTest) {
            glDisable(GL_STENCIL_TEST);
        }
        return;
    }
    // With the test off in both states, stencil differences are ignored.
    if (!n.stencilTest) {
        return;
    }
    // Switching between separate and combined modes resends both faces in full.
    if (n.stencilSeparation != c.stencilSeparation) {
        sendStencil();
        return;
    }
    // In combined mode, only the front fields are compared and sent.
    if (!n.stencilSeparation) {
        if (n.stencilFuncFront != c.stencilFuncFront || n.stencilRefFront != c.stencilRefFront ||
            n.stencilMaskFront != c.stencilMaskFront) {
            glStencilFunc(n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
        }
        if (n.stencilWriteMaskFront != c.stencilWriteMaskFront) {
            glStencilMask(n.stencilWriteMaskFront);
        }
        if (n.stencilFailOpFront != c.stencilFailOpFront || n.stencilZFailOpFront != c.stencilZFailOpFront ||
            n.stencilZPassOpFront != c.stencilZPassOpFront) {
            glStencilOp(n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
        }
        return;
    }
    // In separate mode, each face's function, write mask and operations are compared and sent on
    // their own.
    if (n.stencilFuncFront != c.stencilFuncFront || n.stencilRefFront != c.stencilRefFront ||
        n.stencilMaskFront != c.stencilMaskFront) {
        glStencilFuncSeparate(GL_FRONT, n.stencilFuncFront, n.stencilRefFront, n.stencilMaskFront);
    }
    if (n.stencilWriteMaskFront != c.stencilWriteMaskFront) {
        glStencilMaskSeparate(GL_FRONT, n.stencilWriteMaskFront);
    }
    if (n.stencilFailOpFront != c.stencilFailOpFront || n.stencilZFailOpFront != c.stencilZFailOpFront ||
        n.stencilZPassOpFront != c.stencilZPassOpFront) {
        glStencilOpSeparate(GL_FRONT, n.stencilFailOpFront, n.stencilZFailOpFront, n.stencilZPassOpFront);
    }
    if (n.stencilFuncBack != c.stencilFuncBack || n.stencilRefBack != c.stencilRefBack ||
        n.stencilMaskBack != c.stencilMaskBack) {
        glStencilFuncSeparate(GL_BACK, n.stencilFuncBack, n.stencilRefBack, n.stencilMaskBack);
    }
    if (n.stencilWriteMaskBack != c.stencilWriteMaskBack) {
        glStencilMaskSeparate(GL_BACK, n.stencilWriteMaskBack);
    }
    if (n.stencilFailOpBack != c.stencilFailOpBack || n.stencilZFailOpBack != c.stencilZFailOpBack ||
        n.stencilZPassOpBack != c.stencilZPassOpBack) {
        glStencilOpSeparate(GL_BACK, n.stencilFailOpBack, n.stencilZFailOpBack, n.stencilZPassOpBack);
    }
}

// --- cull ---

void DeviceGraphics::commitCullMode(bool force) {
    // A cull mode of 0 means culling is off; any other value is passed to glCullFace.
    const RenderState& n = *_nextState;
    if (!force && n.cullMode == _currentState->cullMode) {
        return;
    }
    if (n.cullMode == 0) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(n.cullMode);
}

// --- vertex streams and index buffer ---

void DeviceGraphics::commitVertexBuffer(bool force) {
    const RenderState& n = *_nextState;
    // A maxStream of -1 means no stream was set since the reset.
    if (n.maxStream == -1) {
        gfxLog("W/renderer (1013): VertexBuffer not assigned, please call setVertexBuffer before every draw.");
        // Nothing to read from: attributes left enabled would read buffers
        // that may be gone. The records would outlive the objects they name.
        std::fill(_newAttributes.begin(), _newAttributes.end(), 0);
        // With every location marked unused, this disables all enabled attributes. The records are
        // cleared so the next draw that has streams commits in full.
        disableUnusedAttributes(force);
        _committedStreams.clear();
        _committedProgram = nullptr;
        return;
    }
    Program* program = n.program;
    // For example, maxStream 1 gives two streams, and null entries count among them.
    const size_t streams = static_cast<size_t>(n.maxStream) + 1;
    // Same buffers, formats, GL buffers, start vertices and program as the
    // last commit: the attribute pointers are already right.
    bool unchanged = !force && _committedProgram == program && _committedProgramName == program->getHandle() &&
                     _committedStreams.size() == streams;
    for (size_t s = 0; unchanged && s < streams; ++s) {
        const CommittedStream& committed = _committedStreams[s];
        VertexBuffer* buffer = n.vertexBuffers[s];
        unchanged = committed.buffer == buffer && committed.startVertex == n.vertexBufferOffsets[s] &&
                    (buffer == nullptr ||
                     (committed.name == buffer->getHandle() && committed.format == buffer->getFormat()));
    }
    if (unchanged) {
        return;
    }

    if (force) {
        // GL's enables may differ from the device's list: enable every used
        // location through the cache again.
        std::fill(_enabledAttributes.begin(), _enabledAttributes.end(), 0);
    }
    // Marks the locations this commit uses; disableUnusedAttributes compares these marks against
    // the enabled list.
    std::fill(_newAttributes.begin(), _newAttributes.end(), 0);
    _committedStreams.resize(streams);
    for (size_t s = 0; s < streams; ++s) {
        VertexBuffer* buffer = n.vertexBuffers[s];
        CommittedStream& committed = _committedStreams[s];
        // The record is written before a null or destroyed buffer is skipped, so the unchanged
        // check on the next draw sees the same entries.
        committed.buffer = buffer;
        committed.startVertex = n.vertexBufferOffsets[s];
        committed.format = buffer != nullptr ? buffer->getFormat() : nullptr;
        committed.name = buffer != nullptr ? buffer->getHandle() : 0;
        if (buffer == nullptr) {
            continue;
        }
        VertexFormat* format = committed.format;
        if (committed.name == 0 || format == nullptr) {
            gfxLog("W/renderer: the vertex buffer of stream %d is destroyed", static_cast<int>(s));
            continue;
        }
        glcache::bindBuffer(GL_ARRAY_BUFFER, committed.name);
        if (force) {
            // GL may hold another binding than the cache knows of.
            glBindBuffer(GL_ARRAY_BUFFER, committed.name);
        }
        // Each program attribute is looked up by hash in this stream's format. The warning is
        // logged once for each stream whose format lacks the attribute.
        for (const Program::Attribute& attribute : program->getAttributes()) {
            const VertexFormat::Element* element = format->getElement(attribute.hash);
            if (element == nullptr || element->type == 0) {
                gfxLog("W/renderer (1057): Can not find vertex attribute: %s\n", attribute.name.c_str());
                continue;
            }
            const GLint location = attribute.location;
            // Only locations below _maxVertexAttributes are used to index the attribute lists.
            if (location < 0 || location >= _maxVertexAttributes) {
                continue;
            }
            if (_enabledAttributes[static_cast<size_t>(location)] == 0) {
                glcache::enableVertexAttribArray(static_cast<GLuint>(location));
                if (force) {
                    glEnableVertexAttribArray(static_cast<GLuint>(location));
                }
                _enabledAttributes[static_cast<size_t>(location)] = 1;
            }
            _newAttributes[static_cast<size_t>(location)] = 1;
            // For example, element offset 12, stride 32 and start vertex 10 give 12 + 320 = 332
            // bytes.
            const uintptr_t offset = element->offset + static_cast<uintptr_t>(element->stride) *
                                                           static_cast<uint32_t>(committed.startVertex);
            glcache::vertexAttribPointer(static_cast<GLuint>(location), static_cast<GLint>(element->num),
                                         element->type, element->normalize ? GL_TRUE : GL_FALSE,
                                         static_cast<GLsizei>(element->stride), reinterpret_cast<const void*>(offset));
        }
    }
    disableUnusedAttributes(force);
    _committedProgram = program;
    _committedProgramName = program->getHandle();
}

// On a forced commit, every unused location is disabled both through the cache and directly.
// Otherwise, only locations enabled before but unused now are disabled.
void DeviceGraphics::disableUnusedAttributes(bool force) {
    for (size_t location = 0; location < _enabledAttributes.size(); ++location) {
        if (force && _newAttributes[location] == 0) {
            // Neither the device nor the cache may know it is enabled.
            glcache::disableVertexAttribArray(static_cast<GLuint>(location));
            glDisableVertexAttribArray(static_cast<GLuint>(location));
            _enabledAttributes[location] = 0;
        } else if (_enabledAttributes[location] != _newAttributes[location]) {
            glcache::disableVertexAttribArray(static_cast<GLuint>(location));
            _enabledAttributes[location] = 0;
        }
    }
}

void DeviceGraphics::commitIndexBuffer(bool force) {
    // The cache skips the bind when it is the one GL holds.
    IndexBuffer* buffer = _nextState->indexBuffer;
    // A null buffer binds 0, and that bind is sent only when the buffer changed or the commit is
    // forced.
    const GLuint name = buffer != nullptr ? buffer->getHandle() : 0;
    if (force || buffer != _currentState->indexBuffer || buffer != nullptr) {
        glcache::bindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    }
    if (force) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
    }
}

// --- program, textures, uniforms ---

bool DeviceGraphics::commitProgram(bool force) {
    // The program is non-null here because draw refuses a draw without one.
    Program* program = _nextState->program;
    bool changed = force || program != _currentState->program;
    // A program that was not linked when it became current is used once it is.
    if (changed || (program->isLinked() && program->getHandle() != _usedProgram)) {
        if (program->isLinked()) {
            glUseProgram(program->getHandle());
            _usedProgram = program->getHandle();
            changed = true;
        } else {
            gfxLog("W/renderer (406): Failed to use program: has not linked yet.");
            // Resetting the used program to 0 makes the second condition true once the program
            // links.
            _usedProgram = 0;
        }
    }
    return changed;
}

void DeviceGraphics::commitTextures(bool force) {
    const RenderState& n = *_nextState;
    const RenderState& c = *_currentState;
    // Only units below usedTextureUnits are visited. Textures are compared with the current state
    // by pointer, and units past the end of the current list always bind.
    for (size_t unit = 0; unit < n.usedTextureUnits; ++unit) {
        Texture* texture = n.textureUnits[unit];
        if (texture == nullptr || (!force && unit < c.textureUnits.size() && c.textureUnits[unit] == texture)) {
            continue;
        }
        // Textures whose target is not GL_TEXTURE_2D are never bound here.
        if (texture->getTarget() != GL_TEXTURE_2D) {
            continue;
        }
        // The active unit is left at the last unit bound.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(texture->getTarget(), texture->getHandle());
    }
}

void DeviceGraphics::commitUniforms(bool programChanged) {
    // Only uniforms the program declares and the device has a record for are sent. The dirty flag
    // belongs to the record, not to the program, so a record already sent to one program goes to
    // another only when the program changes.
    for (const Program::Uniform& programUniform : _nextState->program->getUniforms()) {
        auto it = _uniforms.find(programUniform.hash);
        if (it == _uniforms.end()) {
            continue;
        }
        Uniform& uniform = it->second;
        if (!programChanged && !uniform.dirty) {
            continue;
        }
        uniform.dirty = false;
        programUniform.setUniform(uniform.value.data(), uniform.value.size(), uniform.isInt, uniform.count);
    }
}

} // namespace renderer
} // namespace keel
