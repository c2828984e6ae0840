/*
 * Loads the bench skeleton once into the shared skeleton data manager. A native texture is wrapped
 * in a middleware page texture and handed to the atlas through a texture-loader hook that is set
 * only for the atlas build. The JSON skeleton is then read through an attachment loader over that
 * atlas. On success the manager takes the data, atlas and loader under the uuid; the destructor
 * destroys the whole manager and then drops the native texture.
 */
#include "support/BenchSkeletonData.h"

#include <cstring>

#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "editor-support/spine-support/KeelTextureLoader.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine/spine.h"
#include "renderer/gfx/Texture.h"
#include "support/BenchSkeleton.h"

namespace keelbench {

namespace {

// Non-null only while the constructor builds the atlas, so the hook hands out the page made there.
keel::middleware::Texture2D* g_page = nullptr;
// Ignores the page name: every page the atlas asks for gets the one bench texture.
keel::middleware::Texture2D* pageTexture(const char*) { return g_page; }

} // namespace

BenchSkeletonData::BenchSkeletonData(const std::string& uuid) {
    spine::KeelExtension::install();
    _native = new keel::renderer::Texture2D();
    g_page = new keel::middleware::Texture2D();
    g_page->setNativeTexture(_native);
    // Static, so the loader address given to the atlas stays valid for the whole process.
    static spine::KeelTextureLoader loader;
    spine::setTextureLoaderHook(pageTexture);
    auto* atlas = new spine::Atlas(kBenchAtlas, static_cast<int>(std::strlen(kBenchAtlas)), "", &loader);
    // Cleared at once, so atlases built later do not pick up this page.
    spine::setTextureLoaderHook(nullptr);
    // The atlas page holds the texture from here on.
    g_page->release();
    g_page = nullptr;
    auto* attachmentLoader = new spine::KeelAtlasAttachmentLoader(atlas);
    spine::SkeletonJson reader(attachmentLoader);
    spine::SkeletonData* data = reader.readSkeletonData(benchSkeleton().c_str());
    // On a parse failure the atlas and loader are freed here and _loaded stays false.
    if (data == nullptr) {
        delete attachmentLoader;
        delete atlas;
        return;
    }
    spine::SkeletonDataMgr::getInstance()->setSkeletonData(uuid, data, atlas, attachmentLoader, {});
    _loaded = true;
}

BenchSkeletonData::~BenchSkeletonData() {
    // Destroys the whole manager instance, not just this uuid's entry; the native texture is
    // released only after that.
    spine::SkeletonDataMgr::destroyInstance();
    _native->release();
}

} // namespace keelbench
