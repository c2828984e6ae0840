#include "scripting/js-bindings/manual/jsb_global.h"

se::Object* jsbObj = nullptr;
se::Object* glObj = nullptr;
