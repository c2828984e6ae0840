#pragma once

#include "scripting/js-bindings/jswrapper/v8/PointerTable.h"

namespace se {

class Object;

// Which script object stands for a native pointer, so a native object handed
// to the scripts twice is the same script object both times. Holds no
// references.
class NativePtrToObjectMap : public PointerTable<NativePtrToObjectMap, Object*> {
public:
    static void emplace(void* nativeObject, Object* seObject) { insert(nativeObject, seObject); }
};

} // namespace se
