#include "scripting/js-bindings/manual/jsb_image_loader.h"

#include <GLES3/gl3.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Data.h"
#include "base/Scheduler.h"
#include "base/ThreadPool.h"
#include "base/base64.h"
#include "network/Downloader.h"
#include "platform/FileUtils.h"
#include "platform/Image.h"
#include "platform/ImageMemory.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_global.h"

namespace {

// Messages name this source and these lines as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_global";

// Bytes handed between threads; freed with free by the last holder.
using SharedBytes = std::shared_ptr<unsigned char>;

SharedBytes adoptBytes(unsigned char* bytes) {
    return SharedBytes(bytes, [](unsigned char* p) { free(p); });
}

static_assert(kMaxImageDownloadBytes <= INT32_MAX, "image byte counts are signed 32-bit");

// The newest engine run whose cleanup has begun: decodes queued for it or an
// earlier run are dropped. Written on the main thread, read on pool threads.
std::atomic<uint32_t> endedGeneration{0};

struct DecodeHook {
    std::mutex mutex;
    std::function<void()> hook;
};

DecodeHook& decodeHook() {
    static DecodeHook* hook = new DecodeHook();
    return *hook;
}

void runDecodeHook() {
    std::function<void()> hook;
    {
        DecodeHook& shared = decodeHook();
        std::lock_guard<std::mutex> lock(shared.mutex);
        hook = shared.hook;
    }
    if (hook) {
        hook();
    }
}

// What the scripts get of one decoded image; made on a pool thread.
struct ImageInfo {
    struct MipmapLevel {
        int64_t offset;
        int length;
    };
    uint32_t length = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // The image's own block, or its RGBA copy: it becomes the script's
    // "data" without another copy, and goes back when that is collected.
    keel::ImageMemoryBlock data;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glType = 0;
    uint8_t bpp = 0;
    bool hasAlpha = false;
    bool premultiplyAlpha = false;
    bool compressed = false;
    std::vector<MipmapLevel> mipmaps;
};

using ImageReady = std::function<void(const std::string& fullPath, SharedBytes bytes, int32_t length,
                                      const std::string& errorMessage)>;

// Main-thread state: the downloader and its pending loads live for the whole
// process; the callbacks only for the engine run that asked.
struct LoaderState {
    std::shared_ptr<keel::network::Downloader> downloader;
    uint64_t downloadLimit = kMaxImageDownloadBytes;
    std::map<std::string, ImageReady> pendingDownloads;
    uint64_t taskCounter = 1000000;
    std::map<uint64_t, se::Value> callbacks;
    uint64_t nextLoadId = 1;
};

LoaderState& loader() {
    static LoaderState* state = new LoaderState();
    return *state;
}

void onDownloadSuccess(const keel::network::DownloadTask& task, std::vector<unsigned char>& data) {
    LoaderState& state = loader();
    auto it = state.pendingDownloads.find(task.identifier);
    if (it == state.pendingDownloads.end()) {
        se::internal::reportError(kSource, 77, "Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return;
    }
    ImageReady ready = std::move(it->second);
    state.pendingDownloads.erase(it);
    if (data.empty()) {
        se::internal::reportError(kSource, 70, "Getting image from (%s) failed!", task.requestURL.c_str());
        // The script still hears that its load ended.
        ready("", nullptr, 0, "Getting image from (" + task.requestURL + ") failed: empty response");
        return;
    }
    // The transfer's own buffer goes on to the decoder; the downloader's
    // limit keeps its size within the signed count.
    auto body = std::make_shared<std::vector<unsigned char>>(std::move(data));
    const auto length = static_cast<int32_t>(body->size());
    ready("", SharedBytes(body, body->data()), length, "");
}

void onDownloadError(const keel::network::DownloadTask& task, int /*errorCode*/, int /*errorCodeInternal*/,
                     const std::string& errorText) {
    se::internal::reportError(kSource, 93, "Getting image from (%s) failed!", task.requestURL.c_str());
    LoaderState& state = loader();
    auto it = state.pendingDownloads.find(task.identifier);
    if (it == state.pendingDownloads.end()) {
        se::internal::reportError(kSource, 97, "Getting image from (%s), callback not found!!", task.requestURL.c_str());
        return;
    }
    ImageReady ready = std::move(it->second);
    state.pendingDownloads.erase(it);
    ready("", nullptr, 0, errorText.empty() ? "Getting image from (" + task.requestURL + ") failed!" : errorText);
}

// Turns uncompressed pixels that are not RGBA into RGBA; false for a format
// that cannot be converted.
bool convertToRGBA(const keel::Image& image, ImageInfo* info) {
    const size_t pixels = static_cast<size_t>(info->width) * info->height;
    int bytesPerPixel = 0;
    switch (info->glFormat) {
    case GL_ALPHA:
    case GL_LUMINANCE:
        bytesPerPixel = 1;
        break;
    case GL_LUMINANCE_ALPHA:
        bytesPerPixel = 2;
        break;
    case GL_RGB:
        bytesPerPixel = 3;
        break;
    default:
        fprintf(stderr, "unknown image format");
        fflush(stderr);
        return false;
    }
    if (static_cast<size_t>(image.getDataLen()) < pixels * static_cast<size_t>(bytesPerPixel)) {
        return false;
    }
    keel::ImageMemoryBlock rgba(keel::allocateImageMemory(pixels * 4));
    if (rgba == nullptr) {
        return false;
    }
    const unsigned char* in = image.getData();
    unsigned char* out = rgba.get();
    for (size_t i = 0; i < pixels; ++i, in += bytesPerPixel, out += 4) {
        switch (bytesPerPixel) {
        case 1:
            out[0] = out[1] = out[2] = in[0];
            out[3] = 255;
            break;
        case 2:
            out[0] = out[1] = out[2] = in[0];
            out[3] = in[1];
            break;
        default:
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
            break;
        }
    }
    info->data = std::move(rgba);
    info->length = static_cast<uint32_t>(pixels * 4);
    info->hasAlpha = true;
    info->bpp = 32;
    info->glFormat = GL_RGBA;
    info->glInternalFormat = GL_RGBA;
    return true;
}

// On a pool thread: decodes, and says why when it cannot.
std::unique_ptr<ImageInfo> decode(keel::Image* image, const std::string& fullPath, const SharedBytes& bytes,
                                  int32_t length, std::string* failure) {
    const bool decoded = fullPath.empty() ? image->initWithImageData(bytes.get(), length)
                                          : image->initWithImageFile(fullPath);
    if (!decoded) {
        return nullptr;
    }
    auto info = std::make_unique<ImageInfo>();
    const keel::Image::PixelFormatInfo& format = image->getPixelFormatInfo();
    info->length = static_cast<uint32_t>(image->getDataLen());
    info->width = static_cast<uint32_t>(image->getWidth());
    info->height = static_cast<uint32_t>(image->getHeight());
    info->glInternalFormat = format.internalFormat;
    info->glFormat = format.format;
    info->glType = format.type;
    info->bpp = static_cast<uint8_t>(image->getBitPerPixel());
    info->hasAlpha = image->hasAlpha();
    info->premultiplyAlpha = image->hasPremultipliedAlpha();
    info->compressed = image->isCompressed();
    const keel::Image::MipmapInfo* levels = image->getMipmaps();
    for (int i = 0; i < image->getNumberOfMipmaps(); ++i) {
        info->mipmaps.push_back({levels[i].address - image->getData(), levels[i].len});
    }
    if (!info->compressed && info->glFormat != GL_RGBA) {
        if (!convertToRGBA(*image, info.get())) {
            // Pixels a texture cannot take are a failed load, not an image.
            *failure = "unknown image format";
            return nullptr;
        }
    } else {
        info->data.reset(image->takeData());
    }
    return info;
}

// A Uint8Array over the block itself; null for none.
se::Value pixelArray(keel::ImageMemoryBlock block, uint32_t length) {
    se::Value pixels;
    if (block == nullptr) {
        pixels.setNull();
        return pixels;
    }
    std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
        block.release(), length,
        [](void* bytes, size_t, void*) { keel::releaseImageMemory(static_cast<unsigned char*>(bytes)); }, nullptr);
    se::HandleObject array(se::Object::createTypedArrayOver(se::Object::TypedArrayType::UINT8, std::move(store)));
    if (array.get() == nullptr) {
        pixels.setNull();
    } else {
        pixels.setObject(array.get(), true);
    }
    return pixels;
}

se::Value imageObject(ImageInfo* info) {
    se::HandleObject object(se::Object::createPlainObject());
    object->setProperty("data", pixelArray(std::move(info->data), info->length));
    object->setProperty("width", se::Value(info->width));
    object->setProperty("height", se::Value(info->height));
    object->setProperty("premultiplyAlpha", se::Value(info->premultiplyAlpha));
    object->setProperty("bpp", se::Value(static_cast<uint32_t>(info->bpp)));
    object->setProperty("hasAlpha", se::Value(info->hasAlpha));
    object->setProperty("compressed", se::Value(info->compressed));
    const auto levelCount = static_cast<uint32_t>(info->mipmaps.size());
    object->setProperty("numberOfMipmaps", se::Value(levelCount));
    if (levelCount != 0) {
        se::HandleObject mipmaps(se::Object::createArrayObject(levelCount));
        for (uint32_t i = 0; i < levelCount; ++i) {
            se::HandleObject level(se::Object::createPlainObject());
            level->setProperty("offset", se::Value(info->mipmaps[i].offset));
            level->setProperty("length", se::Value(info->mipmaps[i].length));
            mipmaps->setArrayElement(i, se::Value(level.get()));
        }
        object->setProperty("mipmaps", se::Value(mipmaps.get()));
    }
    object->setProperty("glFormat", se::Value(info->glFormat));
    object->setProperty("glInternalFormat", se::Value(info->glInternalFormat));
    object->setProperty("glType", se::Value(info->glType));
    return se::Value(object.get());
}

// On the main thread, at the next frame: the script hears of its load.
void complete(uint64_t loadId, uint32_t generation, const std::shared_ptr<ImageInfo>& info,
              const std::string& requestedPath, const std::string& errorMessage) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    LoaderState& state = loader();
    auto entry = state.callbacks.find(loadId);
    if (entry == state.callbacks.end()) {
        return;
    }
    // Released here, on the main thread, whatever happens next.
    se::Value callback = std::move(entry->second);
    state.callbacks.erase(entry);
    // A load of an engine run that has ended reports nothing to the new one.
    if (generation != engine->getGeneration() || !engine->isValid()) {
        return;
    }
    v8::HandleScope handleScope(engine->_getIsolate());
    se::ValueArray args;
    if (info != nullptr) {
        args.push_back(imageObject(info.get()));
    } else {
        se::internal::reportError(kSource, 927, "initWithImageFile: %s failed!", requestedPath.c_str());
        se::HandleObject error(se::Object::createPlainObject());
        error->setProperty("errorMsg", se::Value(errorMessage.empty() ? "initWithImageFile: " + requestedPath +
                                                                            " failed!"
                                                                      : errorMessage));
        args.push_back(se::Value(error.get()));
    }
    if (callback.isObject() && callback.toObject()->isFunction()) {
        callback.toObject()->call(args, nullptr);
    }
}

// Any thread: the script hears of its load on the main thread, at a later frame.
void completeLater(uint64_t loadId, uint32_t generation, std::shared_ptr<ImageInfo> info,
                   const std::string& requestedPath, const std::string& errorMessage) {
    std::shared_ptr<keel::Scheduler> scheduler = keel::Scheduler::getShared();
    if (scheduler != nullptr) {
        scheduler->performFunctionInKeelThread(
            [=] { complete(loadId, generation, info, requestedPath, errorMessage); });
    }
}

// The image-ready function of one load, on the main thread.
ImageReady makeImageReady(uint64_t loadId, uint32_t generation, const std::string& requestedPath) {
    return [loadId, generation, requestedPath](const std::string& fullPath, SharedBytes bytes, int32_t length,
                                               const std::string& errorMessage) {
        if (generation != se::ScriptEngine::getInstance()->getGeneration()) {
            // The engine that asked is gone: nobody to tell.
            loader().callbacks.erase(loadId);
            return;
        }
        std::shared_ptr<keel::ThreadPool> pool = jsb_image_loading_pool();
        const bool started = pool != nullptr && pool->pushTask([=](int) mutable {
            if (generation <= endedGeneration.load(std::memory_order_acquire)) {
                return; // queued for an engine run that has ended: its result would be dropped
            }
            runDecodeHook();
            std::string failure = errorMessage;
            std::shared_ptr<ImageInfo> info;
            if (failure.empty()) {
                keel::Image image;
                info = decode(&image, fullPath, bytes, length, &failure);
            }
            bytes.reset(); // the encoded image is not needed past the decoder
            completeLater(loadId, generation, info, requestedPath, failure);
        });
        if (!started) {
            // No thread to decode on (the process may have none left): the
            // load fails as a decode does, and is answered as one would be.
            completeLater(loadId, generation, nullptr, requestedPath,
                          "Loading image (" + requestedPath + ") failed: no thread could be started to decode it");
        }
    };
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

bool jsb_global_load_image(const std::string& path, const se::Value& callback) {
    if (path.empty()) {
        if (callback.isObject() && callback.toObject()->isFunction()) {
            callback.toObject()->call(se::EmptyValueArray, nullptr);
        }
        return true;
    }
    LoaderState& state = loader();
    const uint64_t loadId = state.nextLoadId++;
    const uint32_t generation = se::ScriptEngine::getInstance()->getGeneration();
    ImageReady ready = makeImageReady(loadId, generation, path);
    state.callbacks[loadId] = callback;

    if (startsWith(path, "http://") || startsWith(path, "https://")) {
        if (state.downloader == nullptr) {
            keel::network::DownloaderHints hints;
            hints.maxDataTaskBytes = state.downloadLimit;
            state.downloader = std::make_shared<keel::network::Downloader>(hints);
            state.downloader->onDataTaskSuccess = onDownloadSuccess;
            state.downloader->onTaskError = onDownloadError;
        }
        const std::string identifier = "jsb_loadimage_" + std::to_string(state.taskCounter++);
        // In place before the task starts: a refusal is reported at once and
        // must find its load.
        state.pendingDownloads.emplace(identifier, std::move(ready));
        state.downloader->createDownloadDataTask(path, identifier);
        return true;
    }

    const size_t base64 = path.find("base64,");
    if (startsWith(path, "data:") && base64 != std::string::npos) {
        const std::string encoded = path.substr(base64 + 7);
        unsigned char* decoded = nullptr;
        const int length = keel::base64Decode(reinterpret_cast<const unsigned char*>(encoded.data()),
                                              static_cast<unsigned int>(encoded.size()), &decoded);
        if (length > 0 && decoded != nullptr) {
            ready("", adoptBytes(decoded), length, "");
            return true;
        }
        free(decoded);
        state.callbacks.erase(loadId);
        se::internal::reportError(kSource, 967, "Decode base64 image data failed!");
        return false;
    }

    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::string fullPath =
        files->fullPathForFilename(startsWith(path, "file://") ? path.substr(7) : path);
    if (fullPath.empty()) {
        state.callbacks.erase(loadId);
        se::internal::reportError(kSource, 980, "File (%s) doesn't exist!", path.c_str());
        return false;
    }
    ready(fullPath, nullptr, 0, "");
    return true;
}

void jsb_image_loader_cleanup() {
    loader().callbacks.clear();
}

void jsb_image_loader_drop_queued_decodes() {
    endedGeneration.store(se::ScriptEngine::getInstance()->getGeneration(), std::memory_order_release);
}

void jsb_image_loader_set_download_limit(uint64_t bytes) {
    LoaderState& state = loader();
    state.downloadLimit = bytes;
    state.downloader.reset(); // made again at the next remote load
    state.pendingDownloads.clear();
}

void jsb_image_loader_set_decode_hook(std::function<void()> hook) {
    DecodeHook& shared = decodeHook();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.hook = std::move(hook);
}

namespace {

bool js_loadImage(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 2) {
        se::internal::reportError(kSource, 1004, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 2);
        return false;
    }
    std::string path;
    seval_to_std_string(args[0], &path);
    return jsb_global_load_image(path, args[1]);
}

bool js_saveImageData(se::State& s) {
    const se::ValueArray& args = s.args();
    if (args.size() != 4) {
        se::internal::reportError(kSource, 1036, "wrong number of arguments: %d, was expecting %d",
                                  static_cast<int>(args.size()), 4);
        return false;
    }
    keel::Data data;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string path;
    bool ok = seval_to_Data(args[0], &data);
    ok = ok && seval_to_uint32(args[1], &width);
    ok = ok && seval_to_uint32(args[2], &height);
    ok = ok && seval_to_std_string(args[3], &path);
    if (!ok) {
        se::internal::reportPrecondition(kSource, 1025, "js_saveImageData", "js_saveImageData : Error processing arguments");
        return false;
    }
    keel::Image image;
    // The raw data is checked against the size; too few bytes save nothing.
    const bool saved = image.initWithRawData(data.getBytes(), data.getSize(), static_cast<int>(width),
                                             static_cast<int>(height), 8, false) &&
                       image.saveToFile(path, false);
    // A save that fails is an answer for the script, not a failed call.
    s.rval().setBoolean(saved);
    return true;
}

} // namespace

SE_BIND_FUNC_AT(js_loadImage, kSource, 1007)
SE_BIND_FUNC_AT(js_saveImageData, kSource, 1039)
