// The middleware "Texture2D": the texture record skeleton atlases refer to.

#define JSB_SOURCE_FILE JSB_EDITOR_SUPPORT_AUTO_SOURCE

#include <cstdint>

#include "editor-support/middleware/Texture2D.h"
#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/auto/jsb_keel_editor_support_auto.hpp"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"
#include "scripting/js-bindings/manual/jsb_bind.h"
#include "scripting/js-bindings/manual/jsb_class_install.h"
#include "scripting/js-bindings/manual/jsb_receiver_callback.h"

se::Object* jsb_keel_middleware_Texture2D_proto = nullptr;
se::Class* jsb_keel_middleware_Texture2D_class = nullptr;

using keel::middleware::Texture2D;

// No script value converts to the sampling record: the native side sets it.
namespace jsb {
template <>
struct ArgConverter<Texture2D::TexParams> {
    static bool convert(const se::Value&, Texture2D::TexParams*) { return false; }
};
} // namespace jsb

namespace {

// Calls the script function with `this` the texture's script object. The
// function is attached to the texture's script object and goes with it.
class TexParamCallback {
public:
    // The wrapper is copied, so each TexParamCallback carries its own ReceiverCallback.
    explicit TexParamCallback(const jsb::ReceiverCallback& callback) : _callback(callback) {}

    // The five native values go to the script in this order: index, minFilter, magFilter, wrapS,
    // wrapT, as arguments 0 to 4.
    void operator()(int32_t index, uint32_t minFilter, uint32_t magFilter, uint32_t wrapS, uint32_t wrapT) const {
        // A callback that is no longer callable drops the notification silently.
        if (!_callback.callable()) {
            return;
        }
        // There is one slot per native argument; index converts as a signed 32-bit value, and the
        // filters and wraps as unsigned ones.
        se::ValueArray args(5);
        int32_to_seval(index, &args[0]);
        uint32_to_seval(minFilter, &args[1]);
        uint32_to_seval(magFilter, &args[2]);
        uint32_to_seval(wrapS, &args[3]);
        uint32_to_seval(wrapT, &args[4]);
        // Whatever the script function returns is ignored.
        _callback.call(args);
    }

private:
    jsb::ReceiverCallback _callback;
};

// A function becomes the callback; anything else clears it.
bool js_keel_editor_support_Texture2D_setTexParamCallback(se::State& s) {
    const jsb::BindingSite site{"js_keel_editor_support_Texture2D_setTexParamCallback", JSB_SOURCE_FILE, __LINE__};
    // An empty optional after a successful read selects the clearing branch below.
    std::optional<jsb::ReceiverCallback> callback;
    // On a failed read the binding fails before the texture is touched.
    if (!jsb::readCallbackArgument(s, site, &callback)) {
        return false;
    }
    auto* texture = static_cast<Texture2D*>(s.nativeThisObject());
    if (callback) {
        texture->setTexParamCallback(TexParamCallback(*callback));
    } else {
        texture->setTexParamCallback(nullptr);
    }
    return true;
}
SE_BIND_FUNC_AT(js_keel_editor_support_Texture2D_setTexParamCallback, JSB_SOURCE_FILE, __LINE__)

// The renderer texture's script object: the one it has, else a new one of
// its dynamic type's class or, failing that, of the base texture class.
bool js_keel_editor_support_Texture2D_getNativeTexture(se::State& s) {
    const jsb::BindingSite site{"js_keel_editor_support_Texture2D_getNativeTexture", JSB_SOURCE_FILE, __LINE__};
    auto* texture = static_cast<Texture2D*>(s.nativeThisObject());
    // A script object with no bound texture reports an invalid native and fails.
    if (texture == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // Any argument at all is an error, since this getter takes none.
    if (!s.args().empty()) {
        jsb::detail::reportArgumentCount(site, s.args().size(), 0);
        return false;
    }
    keel::renderer::Texture* native = texture->getNativeTexture();
    // A failed conversion of the native pointer is reported as bad arguments, even though no
    // argument was read.
    if (!native_ptr_to_seval(native, &s.rval())) {
        jsb::detail::reportBadArguments(site);
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(js_keel_editor_support_Texture2D_getNativeTexture, JSB_SOURCE_FILE, __LINE__)

SE_BIND_METHOD(js_keel_editor_support_Texture2D_getRealTextureIndex, Texture2D, getRealTextureIndex)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_setPixelsHigh, Texture2D, setPixelsHigh)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_setPixelsWide, Texture2D, setPixelsWide)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_getPixelsHigh, Texture2D, getPixelsHigh)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_getPixelsWide, Texture2D, getPixelsWide)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_setRealTextureIndex, Texture2D, setRealTextureIndex)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_setNativeTexture, Texture2D, setNativeTexture)
SE_BIND_METHOD(js_keel_editor_support_Texture2D_setTexParameters, Texture2D, setTexParameters)

// The script object's reference goes.
JSB_RENDERER_RELEASE_FINALIZER(js_keel_middleware_Texture2D_finalize, Texture2D)

// Sizes 0, no callback, no renderer texture; the record's first reference
// is the script object's. The arguments are not read.
JSB_RENDERER_CONSTRUCTOR(js_keel_editor_support_Texture2D_constructor, Texture2D, jsb_keel_middleware_Texture2D_class,
                         js_keel_middleware_Texture2D_finalize)

} // namespace

bool js_register_keel_editor_support_Texture2D(se::Object* obj) {
    // A name-to-function table lets one loop define every prototype function instead of one call
    // per method.
    const struct {
        const char* name;
        v8::FunctionCallback function;
    } functions[] = {
        {"getRealTextureIndex", _SE(js_keel_editor_support_Texture2D_getRealTextureIndex)},
        {"setTexParamCallback", _SE(js_keel_editor_support_Texture2D_setTexParamCallback)},
        {"setPixelsHigh", _SE(js_keel_editor_support_Texture2D_setPixelsHigh)},
        {"getNativeTexture", _SE(js_keel_editor_support_Texture2D_getNativeTexture)},
        {"setPixelsWide", _SE(js_keel_editor_support_Texture2D_setPixelsWide)},
        {"getPixelsHigh", _SE(js_keel_editor_support_Texture2D_getPixelsHigh)},
        {"getPixelsWide", _SE(js_keel_editor_support_Texture2D_getPixelsWide)},
        {"setRealTextureIndex", _SE(js_keel_editor_support_Texture2D_setRealTextureIndex)},
        {"setNativeTexture", _SE(js_keel_editor_support_Texture2D_setNativeTexture)},
        {"setTexParameters", _SE(js_keel_editor_support_Texture2D_setTexParameters)},
    };
    // The class is registered with the constructor and finalizer above, and the lambda fills its
    // prototype from the table.
    return jsb_register_class<Texture2D>("Texture2D", obj, nullptr, _SE(js_keel_editor_support_Texture2D_constructor),
                                         _SE(js_keel_middleware_Texture2D_finalize),
                                         &jsb_keel_middleware_Texture2D_class, &jsb_keel_middleware_Texture2D_proto,
                                         [&functions](se::Class* cls) {
                                             // Functions are defined in table order, one
                                             // defineFunction per entry: ten entries give ten
                                             // prototype functions.
                                             for (const auto& function : functions) {
                                                 cls->defineFunction(function.name, function.function);
                                             }
                                         });
}
