#pragma once

// sys.localStorage: the scripts' persistent key-value text, kept in the
// SQLite store of storage/local-storage.

namespace se {
class Object;
}

// Creates sys.localStorage (and `sys` when the global has none), opens the
// database "jsb.sqlite" in the writable folder and closes it before the
// engine's cleanup. Always true.
bool register_sys_localStorage(se::Object* global);
