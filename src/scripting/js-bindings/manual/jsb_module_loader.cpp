#include "scripting/js-bindings/manual/jsb_module_loader.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/Data.h"
#include "base/ZipUtils.h"
#include "base/xxtea.h"
#include "platform/FileUtils.h"
#include "platform/linux/FileUtilsLinux.h"

namespace {

// Messages name this source as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_global";

// Process-wide loader state: the key, the delegate, the module cache and the
// modules being evaluated right now (for cycles). Main thread only.
struct LoaderState {
    std::string xxteaKey;
    se::ScriptEngine::FileOperationDelegate delegate;
    std::unordered_map<std::string, se::Value> moduleCache;
    // Full paths of the modules being evaluated, outermost first, with the
    // exports each had when it started loading the next one.
    std::vector<std::pair<std::string, se::Value>> loading;
};

LoaderState& loader() {
    static LoaderState* state = [] {
        auto* created = new LoaderState();
        created->moduleCache.max_load_factor(1.0f);
        return created;
    }();
    return *state;
}

void reportDecryptFailure(int line, const std::string& path) {
    fprintf(stderr, "[ERROR] (%s, %d): Can't decrypt code for %s\n", kSource, line, path.c_str());
    fflush(stderr);
}

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Reads and decrypts a compiled script, inflating it when it is gzipped.
// False (after its report at the given line) when either step fails.
bool readCompiledScript(const std::string& compiledPath, int decryptLine, int inflateLine, std::string* text) {
    keel::Data data = keel::FileUtils::getInstance()->getDataFromFile(compiledPath);
    size_t plainLength = 0;
    const std::string& key = loader().xxteaKey;
    unsigned char* plain = xxtea_decrypt(data.getBytes(), static_cast<size_t>(data.getSize()),
                                         reinterpret_cast<const unsigned char*>(key.data()), key.size(), &plainLength);
    if (plain == nullptr) {
        reportDecryptFailure(decryptLine, compiledPath);
        return false;
    }
    bool ok = true;
    if (keel::ZipUtils::isGZipBuffer(plain, static_cast<ssize_t>(plainLength))) {
        unsigned char* inflated = nullptr;
        const ssize_t inflatedLength =
            keel::ZipUtils::inflateMemory(plain, static_cast<ssize_t>(plainLength), &inflated);
        if (inflated == nullptr) {
            reportDecryptFailure(inflateLine, compiledPath);
            ok = false;
        } else {
            text->assign(reinterpret_cast<char*>(inflated), static_cast<size_t>(inflatedLength));
            free(inflated);
        }
    } else {
        text->assign(reinterpret_cast<char*>(plain), plainLength);
    }
    free(plain);
    return ok;
}

std::string getStringFromFile(const std::string& path) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::string compiledPath = jsb_compiled_script_path(path);
    if (files->isFileExist(compiledPath)) {
        std::string text;
        return readCompiledScript(compiledPath, 187, 195, &text) ? text : std::string();
    }
    if (files->isFileExist(path)) {
        return files->getStringFromFile(path);
    }
    fprintf(stderr, "ScriptEngine::onGetStringFromFile %s not found, possible missing file.\n", path.c_str());
    fflush(stderr);
    return std::string();
}

void getDataFromFile(const std::string& path, const std::function<void(const uint8_t*, size_t)>& readCallback) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::string compiledPath = jsb_compiled_script_path(path);
    if (files->isFileExist(compiledPath)) {
        std::string text;
        if (readCompiledScript(compiledPath, 147, 156, &text)) {
            readCallback(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        }
        return;
    }
    keel::Data data = files->getDataFromFile(path);
    readCallback(data.getBytes(), static_cast<size_t>(data.getSize()));
}

std::string getFullPath(const std::string& path) {
    keel::FileUtils* files = keel::FileUtils::getInstance();
    const std::string compiledPath = jsb_compiled_script_path(path);
    return files->fullPathForFilename(files->isFileExist(compiledPath) ? compiledPath : path);
}

bool checkFileExist(const std::string& path) {
    return keel::FileUtils::getInstance()->isFileExist(path);
}

// The name a module's errors report: relative to the game folder when it lies there.
std::string scriptNameForMessages(const std::string& fullPath) {
    auto* platformFiles = dynamic_cast<keel::FileUtilsLinux*>(keel::FileUtils::getInstance());
    const std::string bundle = platformFiles != nullptr ? platformFiles->getBundleRoot() : std::string();
    if (!bundle.empty() && fullPath.compare(0, bundle.size(), bundle) == 0) {
        return fullPath.substr(bundle.size());
    }
    const size_t app = fullPath.find(".app");
    if (app != std::string::npos && app + 5 <= fullPath.size()) {
        return fullPath.substr(app + 5);
    }
    return fullPath;
}

// A script string literal holding the text.
std::string quoted(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        switch (c) {
        case '\\':
            literal += "\\\\";
            break;
        case '\'':
            literal += "\\'";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        default:
            literal += c;
            break;
        }
    }
    return literal + "'";
}

} // namespace

std::string jsb_compiled_script_path(const std::string& path) {
    // Only the file name's "." counts: a dotted directory keeps its name.
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) {
        return path + ".jsc";
    }
    return path.substr(0, dot) + ".jsc";
}

std::string jsb_rewrite_module_requires(const std::string& text) {
    // Same result as replacing ([^A-Za-z0-9]|^)requireModule\((.*?)\) with
    // $1requireModule($2, currentScriptDir), by a scan: a regular expression
    // over a whole file overflows the stack on long minified lines.
    static const char kCall[] = "requireModule(";
    const size_t callLength = sizeof(kCall) - 1;
    auto isAlnum = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // The ")" closing a call whose arguments start at `from`, on the same line.
    auto closingParen = [&](size_t from) -> size_t {
        for (size_t i = from; i < text.size(); ++i) {
            if (text[i] == ')') {
                return i;
            }
            if (text[i] == '\n' || text[i] == '\r') {
                return std::string::npos;
            }
        }
        return std::string::npos;
    };
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    size_t copied = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t callStart = std::string::npos;
        size_t close = std::string::npos;
        // First the one-character lead, then, at the very start, no lead.
        if (!isAlnum(text[i]) && text.compare(i + 1, callLength, kCall) == 0) {
            close = closingParen(i + 1 + callLength);
            if (close != std::string::npos) {
                callStart = i + 1;
            }
        }
        if (callStart == std::string::npos && i == 0 && text.compare(0, callLength, kCall) == 0) {
            close = closingParen(callLength);
            if (close != std::string::npos) {
                callStart = 0;
            }
        }
        if (callStart == std::string::npos) {
            ++i;
            continue;
        }
        out.append(text, copied, close - copied);
        out += ", currentScriptDir)";
        i = close + 1;
        copied = i;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

void jsb_set_xxtea_key(const std::string& key) {
    loader().xxteaKey = key;
}

void jsb_init_file_operation_delegate() {
    se::ScriptEngine::FileOperationDelegate& delegate = loader().delegate;
    if (!delegate.isValid()) {
        delegate.onGetDataFromFile = getDataFromFile;
        delegate.onGetStringFromFile = getStringFromFile;
        delegate.onCheckFileExist = checkFileExist;
        delegate.onGetFullPath = getFullPath;
    }
    se::ScriptEngine::getInstance()->setFileOperationDelegate(delegate);
}

bool jsb_run_script(const std::string& path, se::Value* rval) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope handleScope(engine->_getIsolate());
    return engine->runScript(path, rval);
}

void jsb_clear_module_cache() {
    loader().moduleCache.clear();
    loader().loading.clear();
}

bool doModuleRequire(const std::string& path, se::Value* ret, const std::string& prevScriptFileDir) {
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    v8::HandleScope handleScope(engine->_getIsolate());
    const se::ScriptEngine::FileOperationDelegate& delegate = engine->getFileOperationDelegate();
    if (!delegate.isValid()) {
        return false;
    }
    const std::string candidate = endsWith(path, ".js") ? path : path + ".js";
    std::string text = delegate.onGetStringFromFile(candidate);
    std::string fullPath;
    if (text.empty() && !prevScriptFileDir.empty()) {
        std::string relative = prevScriptFileDir;
        if (relative.back() != '/') {
            relative += '/';
        }
        relative += path;
        if (keel::FileUtils::getInstance()->isDirectoryExist(relative)) {
            if (relative.back() != '/') {
                relative += '/';
            }
            relative += "index.js";
        } else if (!endsWith(path, ".js")) {
            relative += ".js";
        }
        fullPath = delegate.onGetFullPath(relative);
        text = delegate.onGetStringFromFile(fullPath);
    } else {
        fullPath = delegate.onGetFullPath(candidate);
    }
    if (text.empty()) {
        fprintf(stderr, "doModuleRequire %s, buffer is empty!\n", path.c_str());
        fflush(stderr);
        return false;
    }

    LoaderState& state = loader();
    auto cached = state.moduleCache.find(fullPath);
    if (cached != state.moduleCache.end()) {
        if (ret != nullptr) {
            *ret = cached->second;
        }
        return true;
    }

    se::Object* global = engine->getGlobalObject();
    se::Value module;
    // A module required again while it is still being evaluated (a cycle)
    // gets the exports it has made so far.
    for (size_t i = 0; i < state.loading.size(); ++i) {
        if (state.loading[i].first != fullPath) {
            continue;
        }
        if (ret != nullptr) {
            if (i + 1 == state.loading.size()) {
                if (global->getProperty("module", &module) && module.isObject()) {
                    module.toObject()->getProperty("exports", ret);
                }
            } else {
                *ret = state.loading[i].second;
            }
        }
        return true;
    }
    // The module that requires this one: remember how far its exports got.
    if (!state.loading.empty() && global->getProperty("module", &module) && module.isObject()) {
        module.toObject()->getProperty("exports", &state.loading.back().second);
    }

    const std::string script =
        "(function(currentScriptDir){ window.module = window.module || {}; var exports = window.module.exports = {}; " +
        jsb_rewrite_module_requires(text) + "\nwindow.module.exports = window.module.exports || exports;\n})(" +
        quoted(keel::FileUtils::getInstance()->getFileDir(fullPath)) + "); ";

    state.loading.emplace_back(fullPath, se::Value());
    const bool succeeded = engine->evalString(script.c_str(), static_cast<ssize_t>(script.size()), nullptr,
                                              scriptNameForMessages(fullPath).c_str());
    state.loading.pop_back();

    if (global->getProperty("module", &module) && module.isObject()) {
        if (succeeded) {
            se::Value exports;
            module.toObject()->getProperty("exports", &exports);
            if (ret != nullptr) {
                *ret = exports;
            }
            state.moduleCache[fullPath] = exports;
        }
        // The shared record goes back to the module that asked (its exports
        // as they were when it asked), or is emptied after a top-level load.
        module.toObject()->setProperty("exports",
                                       state.loading.empty() ? se::Value::Undefined : state.loading.back().second);
    }
    // A module that failed is not cached: asking for it again evaluates it
    // again, and fails again, instead of answering undefined with success.
    return succeeded;
}

namespace {

// A path must be a string; anything else is refused, not read.
bool isPath(const se::ValueArray& args, size_t index) {
    return index < args.size() && args[index].isString();
}

bool require(se::State& s) {
    if (!isPath(s.args(), 0)) {
        se::internal::reportError(kSource, 302, "wrong arguments for require: expecting a path");
        return true;
    }
    if (!jsb_run_script(s.args()[0].toString(), &s.rval())) {
        se::internal::reportInvokeFailure("require", kSource, 302);
    }
    return true;
}

bool moduleRequire(se::State& s) {
    // Calls from top-level scripts pass no directory: only the path itself is looked up.
    const se::ValueArray& args = s.args();
    const bool hasDirectory = args.size() >= 2 && !args[1].isUndefined();
    if (!isPath(args, 0) || (hasDirectory && !args[1].isString())) {
        se::internal::reportError(kSource, 431, "wrong arguments for requireModule: expecting a path and a directory");
        return true;
    }
    if (!doModuleRequire(args[0].toString(), &s.rval(), hasDirectory ? args[1].toString() : std::string())) {
        se::internal::reportInvokeFailure("moduleRequire", kSource, 431);
    }
    return true;
}

} // namespace

SE_BIND_FUNC(require)
SE_BIND_FUNC(moduleRequire)
