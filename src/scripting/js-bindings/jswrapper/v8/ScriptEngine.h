#pragma once

#include <pthread.h>
#include <v8.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scripting/js-bindings/jswrapper/v8/Value.h"

namespace v8 {
class Platform;
}

namespace se {

class Class;
class Object;
class State;

// The single owner of the JavaScript VM (one isolate, one context). It runs
// on the thread that initialised it; hook lists and registration callbacks
// let other modules attach work to each start and cleanup. Every list is
// emptied after it runs, so whoever needs them again adds them again.
class ScriptEngine {
public:
    using RegisterCallback = bool (*)(Object* global);
    using ExceptionCallback = std::function<void(const char* location, const char* message, const char* stack)>;

    struct FileOperationDelegate {
        std::function<void(const std::string&, const std::function<void(const uint8_t*, size_t)>&)> onGetDataFromFile;
        std::function<std::string(const std::string&)> onGetStringFromFile;
        std::function<bool(const std::string&)> onCheckFileExist;
        std::function<std::string(const std::string&)> onGetFullPath;

        bool isValid() const {
            return onGetDataFromFile && onGetStringFromFile && onCheckFileExist && onGetFullPath;
        }
    };

    // The engine, created on first use. Null once destroyInstance has run:
    // V8 cannot be initialised twice in one process.
    static ScriptEngine* getInstance() { return s_instance != nullptr ? s_instance : createInstance(); }
    static void destroyInstance();

    bool start();
    bool init();
    void cleanup();

    // Callbacks run in the order added at the next start; one added by a
    // callback while a start registers runs after the others of that start.
    void addRegisterCallback(RegisterCallback cb);
    void addBeforeInitHook(const std::function<void()>& hook);
    void addAfterInitHook(const std::function<void()>& hook);
    void addBeforeCleanupHook(const std::function<void()>& hook);
    void addAfterCleanupHook(const std::function<void()>& hook);

    // Compiles and runs script text on the engine thread (false elsewhere).
    // A negative length means NUL-terminated text.
    bool evalString(const char* script, ssize_t length = -1, Value* ret = nullptr, const char* fileName = nullptr);
    bool runScript(const std::string& path, Value* ret = nullptr);
    // Whether the last script evalString ran was ended from outside
    // (TerminateExecution: a stop request the script kept waiting) rather
    // than failing on its own.
    bool wasLastScriptTerminated() const { return _lastScriptTerminated; }

    void setFileOperationDelegate(const FileOperationDelegate& delegate) { _fileOperationDelegate = delegate; }
    const FileOperationDelegate& getFileOperationDelegate() const { return _fileOperationDelegate; }

    void garbageCollect();
    // Runs the VM's pending foreground tasks (finalizers of collected
    // objects among them); the frame loop calls it once per frame.
    void pumpMessageLoop();

    Object* getGlobalObject() const { return _globalObj; }
    bool isValid() const { return _isValid; }
    bool isInCleanup() const { return _isInCleanup; }
    bool isGarbageCollecting() const { return _isGarbageCollecting; }
    void _setGarbageCollecting(bool collecting) { _isGarbageCollecting = collecting; }
    std::chrono::steady_clock::time_point getStartTime() const { return _startTime; }
    // Counts the starts of the VM; work queued before a cleanup compares it
    // and is dropped when it changed.
    uint32_t getGeneration() const { return _generation; }
    v8::Local<v8::Context> _getContext() const;
    v8::Isolate* _getIsolate() const { return _isolate; }
    void clearException() {}

    // Error reporting and console output.
    void setExceptionCallback(const ExceptionCallback& cb) { _nativeExceptionCallback = cb; }
    void setJSExceptionCallback(const ExceptionCallback& cb) { _jsExceptionCallback = cb; }
    void callExceptionCallback(const char* location, const char* message, const char* stack);
    std::string getCurrentStackTrace();
    static std::string formatStackTrace(v8::Local<v8::StackTrace> stack);

    // Internals used by the binding layer.
    Class* _getPrivateDataClass() const { return _privateDataClass; }
    v8::Local<v8::String> _getPrivateDataKey(v8::Isolate* isolate) const { return _privateDataKey.Get(isolate); }
    // Argument arrays reused across nested binding calls.
    ValueArray& _acquireArgs() {
        if (_argsDepth == _argsPool.size()) {
            growArgsPool();
        }
        return *_argsPool[_argsDepth++];
    }
    void _releaseArgs() { _argsPool[--_argsDepth]->clear(); }

    static void onMessageCallback(v8::Local<v8::Message> message, v8::Local<v8::Value> data);
    static void onFatalErrorCallback(const char* location, const char* message);
    static void onOOMErrorCallback(const char* location, bool isHeapOutOfMemory);
    static void onPromiseRejectCallback(v8::PromiseRejectMessage message);

    // Console replacements and the global "log".
    static bool onConsoleLog(State& s);
    static bool onConsoleDebug(State& s);
    static bool onConsoleInfo(State& s);
    static bool onConsoleWarn(State& s);
    static bool onConsoleError(State& s);
    static bool onConsoleAssert(State& s);
    static bool onGlobalLog(State& s);
    static void printConsoleArgs(State& s, const char* prefix, size_t firstIndex);

private:
    ScriptEngine();
    ~ScriptEngine();
    static ScriptEngine* createInstance();
    void growArgsPool();

    static inline ScriptEngine* s_instance = nullptr;

    void runHooks(std::vector<std::function<void()>>& hooks);
    void installConsole();
    void installGlobals();
    // Prints one console call and forwards it to the function V8 provided.
    static bool forwardConsoleCall(State& s, size_t slot, const char* prefix);
    void reportGcSizes(const char* phase);

    static constexpr size_t kConsoleFunctionCount = 6;

    std::unique_ptr<v8::Platform> _platform;
    v8::Isolate* _isolate = nullptr;
    v8::Global<v8::Context> _context;
    Object* _globalObj = nullptr;
    Class* _privateDataClass = nullptr;
    v8::Global<v8::String> _privateDataKey;
    Value _gcFuncValue;
    Object* _gcFunc = nullptr;

    std::chrono::steady_clock::time_point _startTime;
    std::vector<RegisterCallback> _registerCallbacks;
    std::vector<std::function<void()>> _beforeInitHooks;
    std::vector<std::function<void()>> _afterInitHooks;
    std::vector<std::function<void()>> _beforeCleanupHooks;
    std::vector<std::function<void()>> _afterCleanupHooks;

    FileOperationDelegate _fileOperationDelegate;
    ExceptionCallback _nativeExceptionCallback;
    ExceptionCallback _jsExceptionCallback;
    Value _savedConsoleFunctions[kConsoleFunctionCount];

    std::vector<std::unique_ptr<ValueArray>> _argsPool;
    size_t _argsDepth = 0;

    pthread_t _engineThread{};
    uint32_t _generation = 0;
    bool _isValid = false;
    bool _isGarbageCollecting = false;
    bool _isInCleanup = false;
    bool _isErrorHandleWorking = false;
    bool _lastScriptTerminated = false;
};

} // namespace se
