#pragma once

// What the hand-written gfx files share.

#include "scripting/js-bindings/jswrapper/SeApi.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

// Messages name this source.
#define JSB_GFX_MANUAL_SOURCE "scripting/js-bindings/manual/jsb_gfx_manual"

// The native object of the call's receiver when the receiver is bound as a
// T (functions added to a prototype can be called on any object); null and
// the Invalid Native Object message otherwise.
template <typename T>
T* jsb_gfx_receiver(se::State& s, const char* wrapperName, int line) {
    void* native = s.nativeThisObject();
    se::Object* receiver = native != nullptr ? s.thisObject() : nullptr;
    if (receiver == nullptr || !jsb_is_bound_as<T>(receiver)) {
        se::internal::reportPrecondition(JSB_GFX_MANUAL_SOURCE, line, wrapperName, "%s : Invalid Native Object",
                                         wrapperName);
        return nullptr;
    }
    return static_cast<T*>(native);
}

// The count check of every wrapper: "wrong number of arguments".
inline bool jsb_gfx_argument_count_is(se::State& s, size_t expected, int line) {
    if (s.args().size() == expected) {
        return true;
    }
    se::internal::reportError(JSB_GFX_MANUAL_SOURCE, line, "wrong number of arguments: %d, was expecting %d",
                              static_cast<int>(s.args().size()), static_cast<int>(expected));
    return false;
}

// Fails the wrapper with the file-and-line header and a message.
#define JSB_GFX_CHECK(condition, line, wrapperName, ...)                                                       \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            se::internal::reportPrecondition(JSB_GFX_MANUAL_SOURCE, line, wrapperName, __VA_ARGS__);           \
            return false;                                                                                      \
        }                                                                                                      \
    } while (false)

// Binds the wrapper with its failure line naming this source.
#define JSB_GFX_BIND(funcName) SE_BIND_FUNC_AT(funcName, JSB_GFX_MANUAL_SOURCE, __LINE__)

// Accessor and constructor wrappers whose failure lines name this source.
#define JSB_GFX_BIND_GETTER(funcName) SE_BIND_PROP_GET_AT(funcName, JSB_GFX_MANUAL_SOURCE, __LINE__)
#define JSB_GFX_BIND_SETTER(funcName) SE_BIND_PROP_SET_AT(funcName, JSB_GFX_MANUAL_SOURCE, __LINE__)
#define JSB_GFX_BIND_CTOR(funcName, cls, finalizeCb)                                                           \
    SE_BIND_CTOR_AT(funcName, cls, finalizeCb, JSB_GFX_MANUAL_SOURCE, __LINE__)
