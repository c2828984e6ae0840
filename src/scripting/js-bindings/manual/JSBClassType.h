#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace se {
class Class;
}

// Which script class was registered for a native type, keyed by the type's
// mangled name ("N4keel13LabelRendererE"). Exists from the before-init hook
// of module registration to its after-cleanup hook.
class JSBClassType {
public:
    static bool init();
    static void destroy();

    // The first class registered for a type during one start stays.
    template <typename T>
    static void registerClass(se::Class* cls) {
        registerClassByName(typeid(T).name(), cls);
    }

    // The class for the object's dynamic type (for types with virtual
    // functions), else for T; null when neither is registered.
    template <typename T>
    static se::Class* findClass(const T* nativeObject) {
        se::Class* found = nullptr;
        if constexpr (std::is_polymorphic_v<T>) {
            if (nativeObject != nullptr) {
                found = findClassByName(typeid(*nativeObject).name());
            }
        }
        return found != nullptr ? found : findClassByName(typeid(T).name());
    }

    // The class registered for T itself, without looking at an object.
    // Every typed pointer argument asks, so the answer is kept per type until
    // the registry next changes.
    template <typename T>
    static se::Class* findStaticClass() {
        static se::Class* found = nullptr;
        static uint64_t foundAtVersion = 0;
        if (foundAtVersion != _version) {
            found = findClassByName(typeid(T).name());
            foundAtVersion = _version;
        }
        return found;
    }

    static void registerClassByName(const std::string& typeName, se::Class* cls);
    static se::Class* findClassByName(const std::string& typeName);
    static bool exists() { return _classes != nullptr; }

private:
    static std::unordered_map<std::string, se::Class*>* _classes;
    // Changes whenever the registry is made, filled or destroyed.
    static inline uint64_t _version = 1;
};
