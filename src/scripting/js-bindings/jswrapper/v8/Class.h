#pragma once

#include <v8.h>

#include <string>
#include <vector>

namespace se {

class Object;

// One native class exposed to scripts: a V8 function template with methods
// and accessors on its prototype, static functions on its constructor, a
// parent class, and the finalizer that runs when an instance is collected.
class Class {
public:
    using FinalizeFunc = void (*)(void* nativeObject);

    // Null when the class cannot be set up; a failed class is not kept.
    static Class* create(const std::string& className, Object* parent, Object* parentProto,
                         v8::FunctionCallback ctor);

    bool defineFunction(const char* name, v8::FunctionCallback func);
    bool defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                        v8::AccessorNameSetterCallback setter);
    bool defineStaticFunction(const char* name, v8::FunctionCallback func);
    bool defineFinalizeFunction(FinalizeFunc func);
    void setCreateProto(bool createProto) { _createProto = createProto; }

    // Makes the constructor, stores it on the parent under the class name and
    // keeps its prototype rooted.
    bool install();

    Object* getProto() const { return _proto; }
    Object* getParentProto() const { return _parentProto; }
    const std::string& getName() const { return _name; }
    FinalizeFunc _getFinalizeFunction() const { return _finalizeFunc; }
    v8::Local<v8::FunctionTemplate> _getCtorTemplate() const;

    // Whether the object was made from this class's template or a subclass's.
    bool hasInstance(v8::Local<v8::Value> value) const;
    // Whether this class is `other` or inherits from it.
    bool isSubclassOf(const Class* other) const;

    static v8::Local<v8::Object> _createJSObjectWithClass(Class* cls);
    // A new instance starts with no native pointer and knows its class.
    static void _initInstanceFields(v8::Local<v8::Object> instance, Class* cls);
    // This class as the data of its members' callbacks: an object holding it
    // in an internal field (an External's value could not be read inline).
    // Members defined on the prototype object later carry it as well.
    v8::Local<v8::Value> _callbackData();
    // The class that the data of a member's (or constructor's) callback
    // names; null for callbacks of no class. Read inline: every bound call
    // asks.
    static Class* _fromCallbackData(v8::Local<v8::Value> data) {
        return data->IsUndefined() ? nullptr
                                   : static_cast<Class*>(data.As<v8::Object>()->GetAlignedPointerFromInternalField(0));
    }

    static void setIsolate(v8::Isolate* isolate);
    static void cleanup();

private:
    Class() = default;
    ~Class();
    bool init(const std::string& className, Object* parent, Object* parentProto, v8::FunctionCallback ctor);
    void destroy();


    std::string _name;
    Object* _parent = nullptr;
    Object* _parentProto = nullptr;
    Object* _proto = nullptr;
    v8::FunctionCallback _ctor = nullptr;
    v8::Global<v8::FunctionTemplate> _ctorTemplate;
    v8::Global<v8::Object> _memberData;
    FinalizeFunc _finalizeFunc = nullptr;
    bool _createProto = true;
};

} // namespace se
