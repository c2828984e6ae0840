/*
 * Walks an RTTI's chain of base pointers to tell whether a type is a given class or derives from
 * it.
 */
#include "editor-support/spine/RTTI.h"

namespace spine {

RTTI::RTTI(const char* className) : _className(className), _base(nullptr) {}

RTTI::RTTI(const char* className, const RTTI& baseRTTI) : _className(className), _base(&baseRTTI) {}

bool RTTI::instanceOf(const RTTI& rtti) const {
    for (const RTTI* type = this; type; type = type->_base)
        if (type == &rtti) return true;
    return false;
}

} // namespace spine
