/*
 * Script bindings that load Spine skeleton data from atlas text, page textures and a JSON or
 * binary skeleton. The data is shared through SkeletonDataMgr by uuid, and script objects are
 * unbound when the Spine runtime frees their natives. initSkeletonData parses the atlas while a
 * texture-loader hook reads a temporary map of page textures. It then builds the attachment loader
 * and the skeleton, and hands the atlas, loader, data and texture indices to the manager. retain,
 * dispose and initSkeletonRenderer act only on uuids the manager already holds. Registration also
 * installs the runtime's dispose callback and engine hooks that tear the caches down before
 * cleanup and forget the recorded views after it.
 */
#include "scripting/js-bindings/manual/jsb_spine_manual.h"

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "base/Log.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine-support/KeelAtlasAttachmentLoader.h"
#include "editor-support/spine-support/KeelExtension.h"
#include "editor-support/spine-support/KeelTextureLoader.h"
#include "editor-support/spine-support/SkeletonCacheMgr.h"
#include "editor-support/spine-support/SkeletonDataMgr.h"
#include "editor-support/spine-support/SkeletonRenderer.h"
#include "editor-support/spine/Atlas.h"
#include "editor-support/spine/SkeletonBinary.h"
#include "editor-support/spine/SkeletonData.h"
#include "editor-support/spine/SkeletonJson.h"
#include "platform/FileUtils.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/CleanupTask.h"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_spine.h"
#include "scripting/js-bindings/manual/jsb_namespace.h"

namespace {

using keel::middleware::Texture2D;

// The messages name this source at the lines the scripts have always seen.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_spine_manual";

void reportFailed(int line, const char* function, const char* message) {
    // The message goes through "%s", so its text is printed literally.
    se::internal::reportPrecondition(kSource, line, function, "%s", message);
}

bool endsWith(const std::string& text, const char* suffix) {
    const std::string tail(suffix);
    // The size check keeps the subtraction from wrapping. For example, "a.skel" against ".skel"
    // passes 6 >= 5 and compares from index 1.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A null buffer becomes empty text so it can be passed to %s safely.
const char* textOf(const spine::String& text) { return text.buffer() != nullptr ? text.buffer() : ""; }

// The textures a load was given, by page name, each retained until the
// load ends (the atlas pages take references of their own).
class PageTextureMap {
public:
    PageTextureMap() = default;
    // Releases every texture that read retained.
    ~PageTextureMap() { clear(); }
    PageTextureMap(const PageTextureMap&) = delete;
    PageTextureMap& operator=(const PageTextureMap&) = delete;

    // Every own property of the object must hold a middleware texture;
    // otherwise the map is left empty and the result is false.
    bool read(const se::Value& value) {
        // Clearing first releases the textures of any earlier read before new ones are taken.
        clear();
        std::vector<std::string> keys;
        if (!value.isObject() || !value.toObject()->getAllKeys(&keys)) {
            return false;
        }
        for (const std::string& key : keys) {
            se::Value property;
            Texture2D* texture = nullptr;
            if (!value.toObject()->getProperty(key.c_str(), &property) || !property.isObject() ||
                !seval_to_native_ptr(property, &texture) || texture == nullptr) {
                clear();
                return false;
            }
            // Retained before it is stored. If the slot already holds a texture, that one is
            // released, so each slot holds exactly one reference.
            texture->retain();
            Texture2D*& slot = _textures[key];
            if (slot != nullptr) {
                slot->release();
            }
            slot = texture;
        }
        return true;
    }

    Texture2D* find(const char* name) const {
        auto it = _textures.find(name);
        return it != _textures.end() ? it->second : nullptr;
    }

    std::vector<int32_t> textureIndices() const {
        std::vector<int32_t> indices;
        for (const auto& entry : _textures) {
            // The order follows the map's keys, so the indices come sorted by page name.
            indices.push_back(entry.second->getRealTextureIndex());
        }
        return indices;
    }

private:
    void clear() {
        for (auto& entry : _textures) {
            entry.second->release();
        }
        _textures.clear();
    }

    std::map<std::string, Texture2D*> _textures;
};

// The map the texture-loader hook reads while one atlas parses.
const PageTextureMap* g_parsingTextures = nullptr;

Texture2D* textureOfParsedPage(const char* path) {
    // The map is set only while readAtlas constructs an atlas; outside that window every lookup
    // gives null.
    return g_parsingTextures != nullptr ? g_parsingTextures->find(path) : nullptr;
}

spine::KeelTextureLoader& scriptTextureLoader() {
    // Created on first use and kept for the rest of the process; every atlas parsed here is given
    // this loader.
    static auto* loader = new spine::KeelTextureLoader();
    return *loader;
}

// The atlas from its text, its pages given the map's textures; null, with
// a log line, when it does not parse.
spine::Atlas* readAtlas(const std::string& uuid, const std::string& text, const PageTextureMap& textures) {
    // The Atlas constructor takes an int length, so longer text cannot be passed to it.
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        keel::log("Spine: cannot read the atlas of the skeleton data %s: too large", uuid.c_str());
        return nullptr;
    }
    // The global and the hook are set only around the constructor and reset before any return, so
    // the hook never sees a map whose load has ended.
    g_parsingTextures = &textures;
    spine::setTextureLoaderHook(textureOfParsedPage);
    // Allocated through the operator that takes a file and line; the check below treats a null
    // result as out of memory.
    auto* atlas = new (__FILE__, __LINE__)
        spine::Atlas(text.c_str(), static_cast<int>(text.size()), "", &scriptTextureLoader(), true);
    spine::setTextureLoaderHook(nullptr);
    g_parsingTextures = nullptr;
    // An atlas that did not parse is deleted here, and the caller gets null.
    if (atlas == nullptr || !atlas->isValid()) {
        keel::log("Spine: cannot read the atlas of the skeleton data %s: %s", uuid.c_str(),
                  atlas != nullptr ? textOf(atlas->getError()) : "out of memory");
        delete atlas;
        return nullptr;
    }
    return atlas;
}

// The skeleton data from JSON text or a binary file; null, with a log line
// giving the reader's error, when there is none.
spine::SkeletonData* readSkeleton(const std::string& uuid, const std::string& skeleton,
                                  spine::AttachmentLoader* loader, float scale) {
    spine::SkeletonData* data = nullptr;
    spine::String error;
    // Any string not ending in .skel or .bin is treated as the JSON text itself, not as a path,
    // and goes straight to the JSON reader.
    if (!endsWith(skeleton, ".skel") && !endsWith(skeleton, ".bin")) {
        spine::SkeletonJson reader(loader);
        reader.setScale(scale);
        data = reader.readSkeletonData(skeleton.c_str(), skeleton.size());
        error = reader.getError();
    } else {
        keel::FileUtils* files = keel::FileUtils::getInstance();
        const keel::Data bytes =
            files->isFileExist(skeleton) ? files->getDataFromFile(files->fullPathForFilename(skeleton)) : keel::Data();
        // The binary reader takes an int size, so larger files are refused.
        if (bytes.isNull() || bytes.getSize() > INT_MAX) {
            keel::log("Spine: cannot read the skeleton data %s: cannot read the file %s", uuid.c_str(),
                      skeleton.c_str());
            return nullptr;
        }
        spine::SkeletonBinary reader(loader);
        reader.setScale(scale);
        data = reader.readSkeletonData(bytes.getBytes(), static_cast<int>(bytes.getSize()));
        error = reader.getError();
    }
    if (data == nullptr) {
        keel::log("Spine: cannot read the skeleton data %s: %s", uuid.c_str(), textOf(error));
    }
    return data;
}

constexpr const char* kInitData = "js_register_spine_initSkeletonData";

bool js_register_spine_initSkeletonData(se::State& s) {
    const se::ValueArray& args = s.args();
    // Five arguments: the uuid, the skeleton (JSON text or a .skel/.bin path), the atlas text, an
    // object of page textures, and the scale.
    if (args.size() != 5) {
        jsb::detail::reportArgumentCount({"js_register_spine_initSkeletonData", kSource, 70}, args.size(), 5);
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(args[0], &uuid)) {
        reportFailed(77, kInitData, "js_register_spine_initSkeletonData: Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    // A uuid that is already loaded is retained and returned at once. The remaining arguments are
    // then neither read nor checked.
    if (manager->hasSkeletonData(uuid)) {
        native_ptr_to_seval(manager->retainByUUID(uuid), &s.rval());
        return true;
    }
    std::string skeleton;
    if (!seval_to_std_string(args[1], &skeleton)) {
        reportFailed(89, kInitData, "js_register_spine_initSkeletonData: Invalid json path!");
        return false;
    }
    std::string atlasText;
    if (!seval_to_std_string(args[2], &atlasText)) {
        reportFailed(93, kInitData, "js_register_spine_initSkeletonData: Invalid atlas content!");
        return false;
    }
    PageTextureMap textures;
    // The textures are read before the atlas is parsed, so that every page can find its texture
    // through the hook.
    if (!textures.read(args[3])) {
        reportFailed(97, kInitData, "js_register_spine_initSkeletonData: Invalid textures!");
        return false;
    }
    float scale = 1;
    if (!seval_to_float(args[4], &scale)) {
        reportFailed(101, kInitData, "js_register_spine_initSkeletonData: Invalid scale!");
        return false;
    }

    spine::Atlas* atlas = readAtlas(uuid, atlasText, textures);
    if (atlas == nullptr) {
        // A failed load returns true without setting a result; the reason appears only in the log.
        return true;
    }
    auto* loader = new (__FILE__, __LINE__) spine::KeelAtlasAttachmentLoader(atlas);
    // The skeleton is read only when the loader was allocated.
    spine::SkeletonData* data = loader != nullptr ? readSkeleton(uuid, skeleton, loader, scale) : nullptr;
    if (data == nullptr) {
        // The loader is deleted before the atlas it was built on.
        delete loader;
        delete atlas;
        return true;
    }
    // The manager is given the atlas, loader, data and page texture indices. The local map then
    // releases its own references when it goes out of scope.
    manager->setSkeletonData(uuid, data, atlas, loader, textures.textureIndices());
    // The result is the new skeleton data's native pointer, converted to a script value.
    native_ptr_to_seval(data, &s.rval());
    return true;
}
SE_BIND_FUNC_AT(js_register_spine_initSkeletonData, kSource, 160)

bool js_register_spine_disposeSkeletonData(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::detail::reportArgumentCount({"js_register_spine_disposeSkeletonData", kSource, 167}, args.size(), 1);
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(args[0], &uuid)) {
        reportFailed(174, "js_register_spine_disposeSkeletonData",
                     "js_register_spine_disposeSkeletonData: Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    // Unknown uuids are ignored.
    if (manager->hasSkeletonData(uuid)) {
        manager->releaseByUUID(uuid);
    }
    return true;
}
SE_BIND_FUNC_AT(js_register_spine_disposeSkeletonData, kSource, 182)

bool js_register_spine_initSkeletonRenderer(se::State& s) {
    const se::ValueArray& args = s.args();
    constexpr const char* function = "js_register_spine_initSkeletonRenderer";
    if (args.size() != 2) {
        jsb::detail::reportArgumentCount({"js_register_spine_initSkeletonRenderer", kSource, 190}, args.size(), 2);
        return false;
    }
    spine::SkeletonRenderer* renderer = nullptr;
    // A value that converts to a null renderer passes this check; the initialization below is then
    // skipped.
    if (!seval_to_native_ptr(args[0], &renderer)) {
        reportFailed(197, function, "js_register_spine_initSkeletonData: Converting SpineRenderer failed!");
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(args[1], &uuid)) {
        reportFailed(201, function, "js_register_spine_initSkeletonData: Invalid uuid content!");
        return false;
    }
    // The renderer is initialized only for a uuid the manager holds. Otherwise nothing happens and
    // the call still returns true.
    if (renderer != nullptr && spine::SkeletonDataMgr::getInstance()->hasSkeletonData(uuid)) {
        renderer->initWithUUID(uuid);
    }
    return true;
}
SE_BIND_FUNC_AT(js_register_spine_initSkeletonRenderer, kSource, 210)

bool js_register_spine_retainSkeletonData(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 1) {
        jsb::detail::reportArgumentCount({"js_register_spine_retainSkeletonData", kSource, 217}, args.size(), 1);
        return false;
    }
    std::string uuid;
    if (!seval_to_std_string(args[0], &uuid)) {
        reportFailed(224, "js_register_spine_retainSkeletonData",
                     "js_register_spine_hasSkeletonData: Invalid uuid content!");
        return false;
    }
    spine::SkeletonDataMgr* manager = spine::SkeletonDataMgr::getInstance();
    if (manager->hasSkeletonData(uuid)) {
        // Nothing is returned for a uuid the manager does not hold.
        native_ptr_to_seval(manager->retainByUUID(uuid), &s.rval());
    }
    return true;
}
SE_BIND_FUNC_AT(js_register_spine_retainSkeletonData, kSource, 234)

// Unbinds a script object whose native the runtime frees. The native
// pointer goes at once, so no call reaches the freed object; the object's
// root and the script side's reference go now, or after a collection that
// is running.
void unbind(se::Object* object) {
    object->clearPrivateData(false);
    auto letGo = [object] {
        object->unroot();
        object->decRef();
    };
    // During a collection the unroot and decRef are queued to the autorelease pool instead of
    // running now. The lambda captures only the object pointer.
    if (se::ScriptEngine::getInstance()->isGarbageCollecting()) {
        CleanupTask::pushTaskToAutoReleasePool(letGo);
    } else {
        letGo();
    }
}

void unbindAt(const void* address) {
    // The const_cast is needed only to use the address as the lookup key.
    auto it = se::NativePtrToObjectMap::find(const_cast<void*>(address));
    if (it == se::NativePtrToObjectMap::end()) {
        return;
    }
    se::Object* object = it->second;
    // The entry is erased before unbinding, so the freed address no longer maps to this object.
    se::NativePtrToObjectMap::erase(it);
    // A binding a collection already ended is finalized by it.
    if (!object->_isBindingCollected()) {
        unbind(object);
    }
}

} // namespace

void jsb_spine_object_freed(void* address) {
    // The script references and the view list for this address are dropped first, even when the
    // pointer map no longer exists.
    jsb_spine_forget_script_references(address);
    const std::vector<const void*> views = jsb_spine_take_views(address);
    // Once the pointer map is gone, only the bookkeeping above runs.
    if (!se::NativePtrToObjectMap::exists()) {
        return;
    }
    unbindAt(address);
    // Each view recorded for the freed address is unbound the same way as the address itself.
    for (const void* view : views) {
        unbindAt(view);
    }
}

bool register_all_spine_manual(se::Object* global) {
    const se::Value nsValue = jsb_namespace_object(global, "spine");
    se::Object* ns = nsValue.toObject();
    ns->defineFunction("initSkeletonRenderer", _SE(js_register_spine_initSkeletonRenderer));
    ns->defineFunction("initSkeletonData", _SE(js_register_spine_initSkeletonData));
    ns->defineFunction("retainSkeletonData", _SE(js_register_spine_retainSkeletonData));
    ns->defineFunction("disposeSkeletonData", _SE(js_register_spine_disposeSkeletonData));

    // Every object the Spine runtime disposes of passes through jsb_spine_object_freed.
    spine::setObjectDisposeCallback([](void* address) { jsb_spine_object_freed(address); });
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    // The shared caches and the scripts' uses of every data set go
    // (reporting the textures of the sets nothing else holds), and so do the
    // attachment references the scripts never gave back; renderers and
    // players let go of theirs as they die.
    engine->addBeforeCleanupHook([] {
        spine::SkeletonCacheMgr::destroyInstance();
        spine::SkeletonDataMgr::destroyInstance();
        jsb_spine_release_script_references();
    });
    // The recorded views are dropped only after the engine's cleanup has run.
    engine->addAfterCleanupHook([] { jsb_spine_forget_views(); });
    return true;
}
