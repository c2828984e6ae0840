/*
 * Builds script classes on V8 function templates. create makes a Class, runs init and keeps it in
 * s_allClasses; the define calls then add methods and accessors to the template's prototype and
 * static functions to the template itself; install turns the template into a constructor stored on
 * the parent object and wraps its prototype. setIsolate must run before any of these, because
 * every step reads s_isolate. cleanup releases every class's script objects at once, and it frees
 * the classes only in a later engine hook.
 */
#include "scripting/js-bindings/jswrapper/v8/Class.h"

#include <algorithm>

#include "scripting/js-bindings/jswrapper/v8/Object.h"
#include "scripting/js-bindings/jswrapper/v8/ObjectWrap.h"
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

namespace se {

namespace {

// Null until setIsolate runs; create, the define calls and install all use it without checking.
v8::Isolate* s_isolate = nullptr;
// Every class created since the last cleanup, in creation order.
std::vector<Class*> s_allClasses;

// Instances of classes without a native constructor still start with a
// cleared native pointer and their class (the callback's data).
void clearingConstructor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // A plain call leaves the receiver alone, since it is not a fresh instance of this class.
    if (info.IsConstructCall()) {
        Class::_initInstanceFields(info.This(), Class::_fromCallbackData(info.Data()));
    }
}

v8::MaybeLocal<v8::String> makeName(const char* name) {
    return v8::String::NewFromUtf8(s_isolate, name, v8::NewStringType::kNormal);
}

} // namespace

Class* Class::create(const std::string& className, Object* parent, Object* parentProto, v8::FunctionCallback ctor) {
    auto* cls = new Class();
    // init only fails before it takes any reference, so deleting the half-made class releases
    // nothing twice.
    if (!cls->init(className, parent, parentProto, ctor)) {
        delete cls;
        return nullptr;
    }
    s_allClasses.push_back(cls);
    return cls;
}

bool Class::init(const std::string& className, Object* parent, Object* parentProto, v8::FunctionCallback ctor) {
    v8::HandleScope handleScope(s_isolate);
    v8::Local<v8::String> jsName;
    // A class needs a parent to be installed on. The name is passed with its length, so it is not
    // cut at an embedded NUL.
    if (parent == nullptr ||
        !v8::String::NewFromUtf8(s_isolate, className.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(className.size()))
             .ToLocal(&jsName)) {
        return false;
    }
    _name = className;
    _parent = parent;
    // These references, and the one on _proto, are given back in destroy.
    _parent->incRef();
    _parentProto = parentProto;
    if (_parentProto != nullptr) {
        _parentProto->incRef();
    }
    _ctor = ctor;
    // Without a native constructor, the class goes in as callback data so that clearingConstructor
    // can still tag new instances with it.
    v8::Local<v8::FunctionTemplate> ctorTemplate =
        ctor != nullptr ? v8::FunctionTemplate::New(s_isolate, ctor)
                        : v8::FunctionTemplate::New(s_isolate, clearingConstructor, _callbackData());
    ctorTemplate->SetClassName(jsName);
    // The fields hold the native pointer and the class, at kNativePointerField and kClassField.
    ctorTemplate->InstanceTemplate()->SetInternalFieldCount(kInternalFieldCount);
    _ctorTemplate.Reset(s_isolate, ctorTemplate);
    return true;
}

Class::~Class() {
    destroy();
}

void Class::destroy() {
    // Only _proto was rooted (by install), so only it is unrooted. Each pointer is set to null, so
    // the destructor's second destroy after cleanup does nothing.
    for (Object** object : {&_parent, &_proto, &_parentProto}) {
        if (*object != nullptr) {
            if (object == &_proto) {
                (*object)->unroot();
            }
            (*object)->decRef();
            *object = nullptr;
        }
    }
    _ctorTemplate.Reset();
    _memberData.Reset();
}

v8::Local<v8::FunctionTemplate> Class::_getCtorTemplate() const {
    return _ctorTemplate.Get(s_isolate);
}

bool Class::defineFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope handleScope(s_isolate);
    v8::Local<v8::String> jsName;
    if (!makeName(name).ToLocal(&jsName)) {
        return false;
    }
    // The class rides along as the callback's data, for the receiver check.
    _getCtorTemplate()->PrototypeTemplate()->Set(jsName, v8::FunctionTemplate::New(s_isolate, func, _callbackData()));
    return true;
}

bool Class::defineProperty(const char* name, v8::AccessorNameGetterCallback getter,
                           v8::AccessorNameSetterCallback setter) {
    v8::HandleScope handleScope(s_isolate);
    v8::Local<v8::String> jsName;
    if (!makeName(name).ToLocal(&jsName)) {
        return false;
    }
    _getCtorTemplate()->PrototypeTemplate()->SetAccessor(jsName, getter, setter, _callbackData());
    return true;
}

bool Class::defineStaticFunction(const char* name, v8::FunctionCallback func) {
    v8::HandleScope handleScope(s_isolate);
    v8::Local<v8::String> jsName;
    if (!makeName(name).ToLocal(&jsName)) {
        return false;
    }
    _getCtorTemplate()->Set(jsName, v8::FunctionTemplate::New(s_isolate, func));
    return true;
}

bool Class::defineFinalizeFunction(FinalizeFunc func) {
    _finalizeFunc = func;
    return true;
}

bool Class::install() {
    v8::HandleScope handleScope(s_isolate);
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::FunctionTemplate> ctorTemplate = _getCtorTemplate();
    // Template inheritance is set up only when the parent prototype is a class's prototype
    // wrapper; other parent prototypes are referenced but not inherited from.
    if (_parentProto != nullptr) {
        Class* parentClass = _parentProto->_getClass();
        if (parentClass != nullptr) {
            ctorTemplate->Inherit(parentClass->_getCtorTemplate());
        }
    }
    v8::Local<v8::Function> ctor;
    if (!ctorTemplate->GetFunction(context).ToLocal(&ctor)) {
        return false;
    }
    v8::Local<v8::String> jsName;
    v8::Local<v8::Object> parentObject = _parent->_getJSObject();
    if (parentObject.IsEmpty() || !makeName(_name.c_str()).ToLocal(&jsName) ||
        parentObject->Set(context, jsName, ctor).IsNothing()) {
        return false;
    }
    v8::Local<v8::Value> prototype;
    if (!ctor->Get(context, v8::String::NewFromUtf8Literal(s_isolate, "prototype")).ToLocal(&prototype) ||
        !prototype->IsObject()) {
        return false;
    }
    // A repeated install first releases the previous prototype wrapper, then wraps the new
    // constructor's prototype.
    if (_createProto) {
        if (_proto != nullptr) {
            _proto->unroot();
            _proto->decRef();
        }
        _proto = Object::_createJSObject(this, prototype.As<v8::Object>());
        _proto->root();
    }
    return true;
}

bool Class::hasInstance(v8::Local<v8::Value> value) const {
    // After destroy the template is empty, so every value is then reported as no instance.
    return !_ctorTemplate.IsEmpty() && _getCtorTemplate()->HasInstance(value);
}

bool Class::isSubclassOf(const Class* other) const {
    // Walks up through each parent prototype's class. For example, with C inheriting from B and B
    // from A, C.isSubclassOf(A) matches on the second step; a parent prototype with no class ends
    // the walk.
    for (const Class* cls = this; cls != nullptr;
         cls = cls->_parentProto != nullptr ? cls->_parentProto->_getClass() : nullptr) {
        if (cls == other) {
            return true;
        }
    }
    return false;
}

v8::Local<v8::Object> Class::_createJSObjectWithClass(Class* cls) {
    v8::Local<v8::Context> context = s_isolate->GetCurrentContext();
    v8::Local<v8::Object> object =
        cls->_getCtorTemplate()->InstanceTemplate()->NewInstance(context).ToLocalChecked();
    _initInstanceFields(object, cls);
    return object;
}

void Class::_initInstanceFields(v8::Local<v8::Object> instance, Class* cls) {
    // Objects with fewer internal fields than kInternalFieldCount are left as they are.
    if (instance->InternalFieldCount() >= kInternalFieldCount) {
        instance->SetAlignedPointerInInternalField(kNativePointerField, nullptr);
        instance->SetAlignedPointerInInternalField(kClassField, cls);
    }
}

v8::Local<v8::Value> Class::_callbackData() {
    // The holder is created once per class and cached, so all members share one data object.
    // _fromCallbackData reads the class back from field 0.
    if (_memberData.IsEmpty()) {
        v8::Local<v8::ObjectTemplate> holder = v8::ObjectTemplate::New(s_isolate);
        holder->SetInternalFieldCount(1);
        v8::Local<v8::Object> data = holder->NewInstance(s_isolate->GetCurrentContext()).ToLocalChecked();
        data->SetAlignedPointerInInternalField(0, this);
        _memberData.Reset(s_isolate, data);
    }
    return _memberData.Get(s_isolate);
}

void Class::setIsolate(v8::Isolate* isolate) {
    s_isolate = isolate;
}

void Class::cleanup() {
    for (Class* cls : s_allClasses) {
        cls->destroy();
    }
    // The classes themselves go after every other cleanup hook, so hooks can
    // still read their names.
    ScriptEngine::getInstance()->addAfterCleanupHook([]() {
        for (Class* cls : s_allClasses) {
            delete cls;
        }
        s_allClasses.clear();
    });
}

} // namespace se
