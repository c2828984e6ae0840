/*
 * init creates the heap map and destroy frees it. Both, and each registration made while the map
 * exists, bump _version, which refreshes findStaticClass's per-type cache.
 */
#include "scripting/js-bindings/manual/JSBClassType.h"

#include <new>

std::unordered_map<std::string, se::Class*>* JSBClassType::_classes = nullptr;

bool JSBClassType::init() {
    ++_version;
    if (_classes == nullptr) {
        _classes = new (std::nothrow) std::unordered_map<std::string, se::Class*>();
        if (_classes != nullptr) {
            _classes->max_load_factor(1.0f);
        }
    }
    return _classes != nullptr;
}

void JSBClassType::destroy() {
    ++_version;
    delete _classes;
    _classes = nullptr;
}

void JSBClassType::registerClassByName(const std::string& typeName, se::Class* cls) {
    if (_classes != nullptr) {
        // emplace keeps any existing entry, so a repeated name is ignored, yet the version still
        // changes.
        _classes->emplace(typeName, cls);
        ++_version;
    }
}

se::Class* JSBClassType::findClassByName(const std::string& typeName) {
    if (_classes == nullptr) {
        return nullptr;
    }
    auto it = _classes->find(typeName);
    return it != _classes->end() ? it->second : nullptr;
}
