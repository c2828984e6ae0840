#pragma once

// Conversions of the skeletal runtime's values for the binder: its strings
// and vectors, script arrays of attachments and of texts, and value views
// (a colour that lives inside a slot, say). Runtime objects themselves go
// through native_ptr_to_seval, whose runtime flavour keeps their script
// objects rooted until the runtime frees them.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "editor-support/spine/SpineString.h"
#include "editor-support/spine/Vector.h"
#include "scripting/js-bindings/manual/jsb_bind.h"

namespace spine {
class Attachment;
class Color;
} // namespace spine

// Text buffer as a string; a runtime string without a buffer as null.
bool spine_String_to_seval(const spine::String& v, se::Value* ret);

// A new script array of the vector's elements (a copy is walked): pointers
// as their script objects (null for null), numbers as numbers, strings as
// texts. False, with undefined, when an element cannot be stored.
template <typename T>
bool spine_Vector_to_seval(const spine::Vector<T>& v, se::Value* ret) {
    static_assert(std::is_pointer_v<T> || std::is_arithmetic_v<T> || std::is_same_v<T, spine::String>,
                  "vectors of pointers, numbers or strings");
    const spine::Vector<T> copy(v);
    se::HandleObject array(se::Object::createArrayObject(copy.size()));
    if (array.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (size_t i = 0; i < copy.size(); ++i) {
        se::Value element;
        if constexpr (std::is_pointer_v<T>) {
            native_ptr_to_seval(copy[i], &element);
        } else if constexpr (std::is_same_v<T, spine::String>) {
            spine_String_to_seval(copy[i], &element);
        } else if constexpr (std::is_same_v<T, float>) {
            float_to_seval(copy[i], &element);
        } else {
            uint32_to_seval(static_cast<uint32_t>(copy[i]), &element);
        }
        if (!array->setArrayElement(static_cast<uint32_t>(i), element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(array.get());
    return true;
}

// A script array of bound objects: each an attachment (or a subclass), or
// an object bound to nothing (a null element). Anything else - a value
// that is not an array-like object, an element that is not an object, one
// bound to something other than an attachment - empties the vector and
// fails.
bool seval_to_spine_Vector(const se::Value& v, spine::Vector<spine::Attachment*>* ret);
// A script array of strings; anything else empties the vector and fails.
bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret);


// A copy of an attachment made for the scripts: a new script object of its
// own class, not rooted, that holds one reference on the copy
// (Attachment::reference) until it is collected; then the copy is deleted
// unless something else (a skin, a slot) holds it too.
bool jsb_spine_owned_copy_to_seval(spine::Attachment* copy, se::Value* ret);

// References the scripts added to an attachment with "reference": only these
// can be taken back with "dereference", so the scripts never drive the count
// below what the runtime and the owners of copies hold. False (nothing
// changed) when the scripts hold none.
void jsb_spine_add_script_reference(spine::Attachment* attachment);
bool jsb_spine_drop_script_reference(spine::Attachment* attachment);
// Forgets the scripts' references at an address the runtime frees.
void jsb_spine_forget_script_references(const void* address);
// Gives back every reference the scripts still hold (their engine run is
// over, nothing can take them back): attachments only they kept go.
void jsb_spine_release_script_references();

// Records that the view lives inside `owner` (an object of the runtime):
// when the runtime frees the owner, the view's script object is unbound
// with it.
void jsb_spine_record_view(const void* view, const void* owner);
// The views recorded inside `owner`, forgotten.
std::vector<const void*> jsb_spine_take_views(const void* owner);
// Forgets every view (their script objects went with the engine).
void jsb_spine_forget_views();

// The script object of a value that lives inside another runtime object:
// the same one each time, unbound when its owner is freed.
template <typename T>
bool native_view_to_seval(T* view, const void* owner, se::Value* ret) {
    bool cached = false;
    const bool ok = native_ptr_to_seval(view, ret, &cached);
    if (ok && !cached && ret->isObject()) {
        jsb_spine_record_view(view, owner);
    }
    return ok;
}

namespace jsb {

// A result that is a view into the receiver (a getter returning a field by
// reference): `viewOf<&Slot::getColor>` binds as a method whose result is
// the colour's script object, unbound with the slot.
template <typename T>
struct OwnedView {
    T* view;
    const void* owner;
};

template <auto Getter, typename Class>
auto viewOf(Class* self) {
    auto& field = (self->*Getter)();
    return OwnedView<std::remove_reference_t<decltype(field)>>{&field, self};
}

template <typename T>
struct ResultConverter<OwnedView<T>> {
    static bool convert(const OwnedView<T>& v, se::Value* out) { return native_view_to_seval(v.view, v.owner, out); }
};

template <typename T>
struct IsSpineVector : std::false_type {};
template <typename T>
struct IsSpineVector<spine::Vector<T>> : std::true_type {};

// A runtime object the runtime hands out by reference (a bone's skeleton,
// a constraint's data): its script object, as for a pointer. Colours are
// views and bind with viewOf; strings and vectors convert by value.
template <typename T>
struct ResultConverter<T, std::enable_if_t<jsb_is_runtime_object_v<T> && !IsSpineVector<T>::value &&
                                           !std::is_same_v<T, spine::String> && !std::is_same_v<T, spine::Color>>> {
    static bool convert(const T& v, se::Value* out) { return native_ptr_to_seval(const_cast<T*>(&v), out); }
};

template <typename T>
struct ResultConverter<spine::Vector<T>> {
    static bool convert(const spine::Vector<T>& v, se::Value* out) { return spine_Vector_to_seval(v, out); }
};


// A copy the binding made (see jsb_spine_owned_copy_to_seval).
template <typename T>
struct OwnedCopy {
    T* copy = nullptr;
};
template <typename T>
struct ResultConverter<OwnedCopy<T>> {
    static bool convert(const OwnedCopy<T>& v, se::Value* out) { return jsb_spine_owned_copy_to_seval(v.copy, out); }
};

template <>
struct ResultConverter<spine::String> {
    static bool convert(const spine::String& v, se::Value* out) { return spine_String_to_seval(v, out); }
};

// Any value, as its forced text.
template <>
struct ArgConverter<spine::String> {
    static bool convert(const se::Value& v, spine::String* out);
};

template <>
struct ArgConverter<spine::Vector<spine::String>> {
    static bool convert(const se::Value& v, spine::Vector<spine::String>* out) {
        return seval_to_spine_Vector_String(v, out);
    }
};

template <>
struct ArgConverter<spine::Vector<spine::Attachment*>> {
    static bool convert(const se::Value& v, spine::Vector<spine::Attachment*>* out) {
        return seval_to_spine_Vector(v, out);
    }
};

} // namespace jsb
