#pragma once

#include "scripting/js-bindings/jswrapper/v8/PointerTable.h"

namespace se {

// The native objects of non-reference-counted classes that script
// constructors made: only those may be deleted when their script object is
// collected.
class NonRefNativePtrCreatedByCtorMap : public PointerTable<NonRefNativePtrCreatedByCtorMap, bool> {
public:
    static void emplace(void* nativeObject) { insert(nativeObject, true); }
};

} // namespace se
