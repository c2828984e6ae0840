/*
 * Sends every SpineObject allocation and free through SpineExtension along with a source file and
 * line. The plain forms pass this file's own location. Both delete forms skip null pointers.
 */
#include "editor-support/spine/SpineObject.h"

#include "editor-support/spine/Extension.h"

namespace spine {

void* SpineObject::operator new(size_t size) noexcept {
    return SpineExtension::alloc<char>(size, __FILE__, __LINE__);
}

void* SpineObject::operator new(size_t size, const char* file, int line) noexcept {
    return SpineExtension::alloc<char>(size, file, line);
}

void SpineObject::operator delete(void* p) noexcept {
    if (p) SpineExtension::free(p, __FILE__, __LINE__);
}

void SpineObject::operator delete(void* p, const char* file, int line) noexcept {
    if (p) SpineExtension::free(p, file, line);
}

SpineObject::~SpineObject() = default;

} // namespace spine
