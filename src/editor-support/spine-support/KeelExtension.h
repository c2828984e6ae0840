#pragma once

// The engine's side of the skeletal runtime's extension point: every
// runtime allocation, free and file read goes through KeelExtension. Freeing
// tells the object-dispose callback first, so script wrappers can unbind a
// runtime object by its address before its memory goes; files are read
// through FileUtils, so skeletons and atlases are found on the game's search
// paths.

#include "editor-support/spine/Extension.h"

namespace keel {
namespace middleware {
class Texture2D;
}
} // namespace keel

namespace spine {

// Gives the texture an atlas page names (its path); null when there is none.
// The texture is not handed over: the caller retains what it keeps.
using TextureLoaderHook = keel::middleware::Texture2D* (*)(const char* path);
// Told the address of every runtime object about to be freed.
using ObjectDisposeCallback = void (*)(void* object);

// Installs (or, with null, clears) the process-wide texture-loader hook.
void setTextureLoaderHook(TextureLoaderHook hook);
TextureLoaderHook getTextureLoaderHook();
// Installs (or, with null, clears) the process-wide object-dispose callback.
void setObjectDisposeCallback(ObjectDisposeCallback callback);
ObjectDisposeCallback getObjectDisposeCallback();

class KeelExtension : public DefaultSpineExtension {
public:
    KeelExtension();
    ~KeelExtension() override;

    // Makes the engine's extension the runtime's. The engine calls it at
    // start-up, before anything of the runtime is allocated; again, it does
    // nothing.
    static void install();
    // Whether the runtime's extension is the engine's.
    static bool isInstalled();

    void _free(void* mem, const char* file, int line) override;
    // The file found through FileUtils, in a block freed through _free; null
    // with length 0 when it cannot be read.
    char* _readFile(const String& path, int* length) override;
};

} // namespace spine
