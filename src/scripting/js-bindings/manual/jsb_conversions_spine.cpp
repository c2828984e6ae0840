#include "scripting/js-bindings/manual/jsb_conversions_spine.h"

#include <unordered_map>

#include "editor-support/spine/Attachment.h"
#include "scripting/js-bindings/manual/CleanupTask.h"

namespace {

// Owner -> the views recorded inside it.
std::unordered_multimap<const void*, const void*>& views() {
    static auto* recorded = new std::unordered_multimap<const void*, const void*>();
    return *recorded;
}

// The length of an object with a numeric "length"; false for anything else.
bool arrayLength(const se::Value& v, uint32_t* length) {
    se::Value lengthValue;
    return v.isObject() && v.toObject()->getProperty("length", &lengthValue) && lengthValue.isNumber() &&
           v.toObject()->getArrayLength(length);
}

} // namespace

namespace {

// Fills *ret from a script array, each element read by `read`; empty and
// false when the value is no array or an element does not read.
template <typename T, typename Read>
bool readArray(const se::Value& v, spine::Vector<T>* ret, Read read) {
    ret->clear();
    uint32_t length = 0;
    if (!arrayLength(v, &length)) {
        return false;
    }
    se::Object* array = v.toObject();
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        T item{};
        if (!array->getArrayElement(i, &element) || !read(element, &item)) {
            ret->clear();
            return false;
        }
        ret->add(item);
    }
    return true;
}

} // namespace

bool seval_to_spine_Vector(const se::Value& v, spine::Vector<spine::Attachment*>* ret) {
    return readArray(v, ret, [](const se::Value& element, spine::Attachment** attachment) {
        // An object bound to nothing stands for no attachment.
        return element.isObject() &&
               (element.toObject()->getPrivateData() == nullptr || seval_to_native_ptr(element, attachment));
    });
}

bool seval_to_spine_Vector_String(const se::Value& v, spine::Vector<spine::String>* ret) {
    return readArray(v, ret, [](const se::Value& element, spine::String* text) {
        if (!element.isString()) {
            return false;
        }
        *text = spine::String(element.toString().c_str());
        return true;
    });
}

bool spine_String_to_seval(const spine::String& v, se::Value* ret) {
    ret->setString(v.buffer());
    return true;
}

namespace {

// The owner's reference goes after the collection; the copy with it when
// nothing else holds it.
void releaseOwnedCopy(void* native) {
    auto* copy = static_cast<spine::Attachment*>(native);
    CleanupTask::pushTaskToAutoReleasePool([copy] {
        copy->dereference();
        if (copy->getRefCount() <= 0) {
            delete copy;
        }
    });
}

// Attachment -> references the scripts added.
std::unordered_map<const void*, int>& scriptReferences() {
    static auto* references = new std::unordered_map<const void*, int>();
    return *references;
}

} // namespace

bool jsb_spine_owned_copy_to_seval(spine::Attachment* copy, se::Value* ret) {
    if (copy == nullptr) {
        ret->setNull();
        return true;
    }
    se::Class* cls = JSBClassType::findClass<spine::Attachment>(copy);
    se::Object* object = cls != nullptr ? se::Object::createObjectWithClass(cls) : nullptr;
    if (object == nullptr) {
        if (cls == nullptr) {
            jsb_report_classless_native(typeid(*copy).name());
        }
        delete copy;
        ret->setNull();
        return cls == nullptr;
    }
    copy->reference();
    // The creating reference belongs to the script object.
    ret->setObject(object, true);
    object->setPrivateData(copy);
    object->_setFinalizeCallback(releaseOwnedCopy);
    return true;
}

void jsb_spine_add_script_reference(spine::Attachment* attachment) {
    attachment->reference();
    ++scriptReferences()[attachment];
}

bool jsb_spine_drop_script_reference(spine::Attachment* attachment) {
    auto it = scriptReferences().find(attachment);
    if (it == scriptReferences().end()) {
        return false;
    }
    if (--it->second == 0) {
        scriptReferences().erase(it);
    }
    attachment->dereference();
    return true;
}

void jsb_spine_forget_script_references(const void* address) { scriptReferences().erase(address); }

void jsb_spine_release_script_references() {
    // One at a time: an attachment freed here may free others (a linked
    // mesh its parent), whose entries its dispose forgets.
    std::unordered_map<const void*, int>& references = scriptReferences();
    while (!references.empty()) {
        auto it = references.begin();
        auto* attachment = static_cast<spine::Attachment*>(const_cast<void*>(it->first));
        const int count = it->second;
        references.erase(it);
        for (int i = 1; i < count; ++i) {
            attachment->dereference();
        }
        spine::Attachment::release(attachment);
    }
}

void jsb_spine_record_view(const void* view, const void* owner) { views().emplace(owner, view); }

std::vector<const void*> jsb_spine_take_views(const void* owner) {
    std::vector<const void*> taken;
    auto range = views().equal_range(owner);
    for (auto it = range.first; it != range.second; ++it) {
        taken.push_back(it->second);
    }
    views().erase(range.first, range.second);
    return taken;
}

void jsb_spine_forget_views() { views().clear(); }

namespace jsb {

bool ArgConverter<spine::String>::convert(const se::Value& v, spine::String* out) {
    *out = v.toStringForce().c_str();
    return true;
}

} // namespace jsb
