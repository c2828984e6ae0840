/*
 * Drops one reference; the one that reaches zero deletes the object through its virtual
 * destructor.
 */
#include "scripting/js-bindings/jswrapper/v8/RefCounter.h"

namespace se {

void RefCounter::decRef() {
    if (--_refCount == 0) {
        delete this;
    }
}

} // namespace se
