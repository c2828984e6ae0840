#pragma once

// How the script engine reads script files, and the two script-facing
// loaders on top: "require" runs a file, "requireModule" loads a module
// (a file wrapped in a function that gets its own directory as
// `currentScriptDir`), caching its exports for the life of the engine.
// A compiled sibling with the extension ".jsc" (XXTEA-encrypted, optionally
// gzipped) is preferred over the plain file.

#include <string>

#include "scripting/js-bindings/jswrapper/SeApi.h"

// The script-decryption key; read at every decryption.
void jsb_set_xxtea_key(const std::string& key);
// Installs the file delegate on the script engine.
void jsb_init_file_operation_delegate();
bool jsb_run_script(const std::string& path, se::Value* rval = nullptr);
bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir);
// Forgets every cached module; runs after each engine cleanup.
void jsb_clear_module_cache();

// The compiled sibling of a script path: the file name's extension replaced
// by ".jsc" ("src/a.b/file" gives "src/a.b/file.jsc").
std::string jsb_compiled_script_path(const std::string& path);
// Adds `currentScriptDir` as the last argument of every requireModule call.
std::string jsb_rewrite_module_requires(const std::string& text);

// The global functions "require" and "requireModule".
SE_DECLARE_FUNC(require);
SE_DECLARE_FUNC(moduleRequire);
