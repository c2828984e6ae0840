/*
 * Supplies the default no-op hooks, bit updates on the scripts' shared dirty word, and a once-only
 * warning log that assemblers use for bad script data.
 */
#include "renderer/scene/assembler/AssemblerBase.h"

#include <cstdarg>
#include <cstdio>

#include "renderer/gfx/GFXLog.h"

namespace keel {
namespace renderer {

AssemblerBase::AssemblerBase() = default;

AssemblerBase::~AssemblerBase() = default;

void AssemblerBase::handle(NodeProxy* /*node*/, ModelBatcher* /*batcher*/, Scene* /*scene*/) {}

void AssemblerBase::postHandle(NodeProxy* /*node*/, ModelBatcher* /*batcher*/, Scene* /*scene*/) {}

void AssemblerBase::reset() {}

// A null array keeps the current binding.
void AssemblerBase::setDirty(se::Object* typedArray) {
    if (typedArray != nullptr) {
        _dirty.bind(typedArray);
    }
}

void AssemblerBase::setDirtyMemory(void* data, size_t byteLength) { _dirty.bindMemory(data, byteLength); }

// Read-modify-write of the first 32-bit word; without a bound word of at least 4 bytes, both
// enable and disable do nothing.
void AssemblerBase::enableDirty(uint32_t flag) {
    if (hasDirtyWord()) {
        _dirty.store<uint32_t>(0, _dirty.load<uint32_t>(0) | flag);
    }
}

void AssemblerBase::disableDirty(uint32_t flag) {
    if (hasDirtyWord()) {
        _dirty.store<uint32_t>(0, _dirty.load<uint32_t>(0) & ~flag);
    }
}

void AssemblerBase::setCustomWorldMatrix(const Mat4& matrix) {
    if (_customWorldMatrix == nullptr) {
        // Allocated on first use, then overwritten in place.
        _customWorldMatrix.reset(new Mat4());
    }
    *_customWorldMatrix = matrix;
}

void AssemblerBase::reportOnce(const char* format, ...) {
    if (_reported) {
        return;
    }
    _reported = true;
    // Messages longer than 512 bytes are truncated by vsnprintf, which still terminates the
    // string.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    gfxLog("W/renderer: %s", line);
}

} // namespace renderer
} // namespace keel
