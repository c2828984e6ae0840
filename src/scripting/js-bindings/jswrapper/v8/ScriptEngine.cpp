/*
 * Creates and tears down the single V8 VM. The constructor sets up the platform and flags once per
 * process, and init builds an isolate and context with the global object and installed globals.
 * start runs init and then the registration callbacks, and cleanup releases everything so another
 * init can follow. Hooks run around init and cleanup, and each list is emptied as it runs.
 * evalString and runScript compile and run text on the engine thread and send exceptions to the
 * message listener.
 */
#include "scripting/js-bindings/jswrapper/v8/ScriptEngine.h"

#include <libplatform/libplatform.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "scripting/js-bindings/jswrapper/v8/Class.h"
#include "scripting/js-bindings/jswrapper/v8/HelperMacros.h"
#include "scripting/js-bindings/jswrapper/v8/NativeBinding.h"
#include "scripting/js-bindings/jswrapper/v8/NativePtrToObjectMap.h"
#include "scripting/js-bindings/jswrapper/v8/NonRefNativePtrCreatedByCtorMap.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace se {

namespace {

// Set for good once the engine is destroyed, because V8 has been disposed and createInstance must
// refuse from then on.
bool s_destroyed = false;

constexpr int kMaxStackFrames = 20;
// V8's workers only collect garbage and compile in the background for one
// isolate (no JIT): two keep up with a game, and more cost threads and memory.
constexpr unsigned kMaxPlatformWorkers = 2;

// One worker less than the machine's cores (the main thread runs the
// scripts), at least one and at most kMaxPlatformWorkers.
int platformWorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    // Example: 8 cores give 7, clamped to 2; 1 core, or an unknown count of 0, gives 1.
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxPlatformWorkers));
}

// Room each pooled argument array reserves, so most calls push their arguments without
// reallocating.
constexpr size_t kReservedArgs = 10;
// Paths containing this part are reported to V8 by the text after it; see evalString.
const char* const kQuickScriptsMarker = "/temp/quick-scripts/";

bool forceGC(State&) {
    // Exposed to scripts as the global forceGC by installGlobals.
    ScriptEngine::getInstance()->garbageCollect();
    return true;
}
SE_BIND_FUNC(forceGC)

} // namespace

ScriptEngine* ScriptEngine::createInstance() {
    if (s_destroyed) {
        fprintf(stderr, "ScriptEngine: V8 was shut down and cannot start again in this process\n");
        return nullptr;
    }
    // getInstance calls this only when s_instance is null.
    s_instance = new ScriptEngine();
    return s_instance;
}

void ScriptEngine::destroyInstance() {
    if (s_instance != nullptr) {
        delete s_instance;
        s_instance = nullptr;
        // Later getInstance calls return null, since createInstance refuses from here on.
        s_destroyed = true;
    }
}

ScriptEngine::ScriptEngine() {
    // The platform is initialised first, then the flags are set, then Initialize runs, all before
    // any isolate exists.
    _platform = v8::platform::NewDefaultPlatform(platformWorkerCount());
    v8::V8::InitializePlatform(_platform.get());
    std::string flags;
    // Exposes the collector to scripts as __jsb_gc__, which installGlobals picks up for
    // garbageCollect.
    flags.append(" --expose-gc-as=__jsb_gc__");
    flags.append(" --jitless");
    // WebAssembly needs the compiler that --jitless leaves out; asked for
    // with it, V8 turns it off itself with a warning on every start.
    flags.append(" --no-expose-wasm");
    v8::V8::SetFlagsFromString(flags.c_str(), flags.size());
    v8::V8::Initialize();
}

// Tears down in reverse: the isolate through cleanup, then V8, then the platform it used.
ScriptEngine::~ScriptEngine() {
    cleanup();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    _platform.reset();
}

void ScriptEngine::runHooks(std::vector<std::function<void()>>& hooks) {
    // Hooks may add hooks of the same kind: those wait for the next round.
    std::vector<std::function<void()>> running;
    // Swapping empties the list before any hook runs, so each hook runs once and a hook added now
    // waits in the list for the next round.
    running.swap(hooks);
    for (const auto& hook : running) {
        hook();
    }
}

bool ScriptEngine::init() {
    // A second init first tears down the running VM; cleanup returns at once when none is valid.
    cleanup();
    printf("Initializing V8, version: %s\n", v8::V8::GetVersion());
    fflush(stdout);
    // evalString refuses calls from any other thread than this one.
    _engineThread = pthread_self();
    // Bumped before anything is built, so work queued under the previous start sees a changed
    // generation.
    ++_generation;

    runHooks(_beforeInitHooks);

    v8::Isolate::CreateParams params;
    // Shared: every backing store keeps the allocator alive, so a store that
    // native code still holds can be released after the isolate is gone.
    params.array_buffer_allocator_shared.reset(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    _isolate = v8::Isolate::New(params);
    // The isolate and context stay entered until cleanup exits them in reverse order.
    _isolate->Enter();
    v8::HandleScope handleScope(_isolate);

    _isolate->SetCaptureStackTraceForUncaughtExceptions(true, kMaxStackFrames, v8::StackTrace::kOverview);
    _isolate->SetFatalErrorHandler(onFatalErrorCallback);
    _isolate->SetOOMErrorHandler(onOOMErrorCallback);
    _isolate->AddMessageListener(onMessageCallback);
    _isolate->SetPromiseRejectCallback(onPromiseRejectCallback);

    v8::Local<v8::Context> context = v8::Context::New(_isolate);
    _context.Reset(_isolate, context);
    context->Enter();
    _privateDataKey.Reset(_isolate, v8::String::NewFromUtf8(_isolate, kPrivateDataKey).ToLocalChecked());

    // The tables are created before the global object is made; a PointerTable that does not exist
    // drops inserts.
    NativePtrToObjectMap::init();
    NonRefNativePtrCreatedByCtorMap::init();
    Object::setup();
    Class::setIsolate(_isolate);
    Object::setIsolate(_isolate);

    _globalObj = Object::_createJSObject(nullptr, context->Global());
    // Rooted here; cleanup unroots it before releasing the reference taken at creation.
    _globalObj->root();
    _globalObj->setProperty("window", Value(_globalObj));

    installConsole();
    installGlobals();

    // Set before the after-init hooks run, so they see a valid engine and a later cleanup tears it
    // down.
    _isValid = true;
    runHooks(_afterInitHooks);
    return _isValid;
}

void ScriptEngine::installGlobals() {
    _globalObj->setProperty("scriptEngineType", Value("V8"));
    _globalObj->defineFunction("forceGC", _SE(forceGC));

    _globalObj->getProperty("__jsb_gc__", &_gcFuncValue);
    // Null when the flag gave no callable __jsb_gc__; garbageCollect then falls back to
    // notifications.
    _gcFunc = _gcFuncValue.isObject() && _gcFuncValue.toObject()->isFunction() ? _gcFuncValue.toObject() : nullptr;

    _privateDataClass = Class::create("__PrivateData", _globalObj, nullptr, nullptr);
    // If the class cannot be made, the pointer stays null and nothing is installed.
    if (_privateDataClass != nullptr) {
        _privateDataClass->defineFinalizeFunction(privateDataFinalize);
        _privateDataClass->setCreateProto(false);
        _privateDataClass->install();
    }
}

bool ScriptEngine::start() {
    // Taken before init: the cleanup that init may run first must not drop
    // the callbacks meant for this start.
    std::vector<RegisterCallback> callbacks;
    callbacks.swap(_registerCallbacks);
    if (!init()) {
        return false;
    }
    v8::HandleScope handleScope(_isolate);
    _startTime = std::chrono::steady_clock::now();
    bool ok = false;
    // Stops at the first callback that returns false. With no callbacks at all, ok stays false and
    // start returns false.
    for (size_t i = 0; i < callbacks.size(); ++i) {
        ok = callbacks[i](_globalObj);
        if (!ok) {
            break;
        }
        // A callback may add callbacks: they run after the others, in this start.
        callbacks.insert(callbacks.end(), _registerCallbacks.begin(), _registerCallbacks.end());
        _registerCallbacks.clear();
    }
    // Also drops what a failing callback added, so none of it carries over to the next start.
    _registerCallbacks.clear();
    return ok;
}

void ScriptEngine::cleanup() {
    // Nothing to do before init or after a finished cleanup.
    if (!_isValid) {
        return;
    }
    printf("ScriptEngine::cleanup begin ...\n");
    fflush(stdout);
    // Lets other code tell teardown apart while the objects below are released.
    _isInCleanup = true;
    {
        v8::HandleScope handleScope(_isolate);
        runHooks(_beforeCleanupHooks);

        // The global object is released before Object and Class cleanup, then garbageCollect runs
        // while the isolate still exists.
        _globalObj->unroot();
        _globalObj->decRef();
        _globalObj = nullptr;

        Object::cleanup();
        Class::cleanup();
        garbageCollect();

        // Values holding script objects are cleared before their context and isolate are gone.
        for (Value& saved : _savedConsoleFunctions) {
            saved.setUndefined();
        }
        _gcFuncValue.setUndefined();
        _privateDataKey.Reset();
        _privateDataClass = nullptr;

        v8::Local<v8::Context> context = _context.Get(_isolate);
        context->Exit();
        _context.Reset();
    }
    // Exited after the handle scope has closed, while the isolate is still alive.
    _isolate->Exit();
    // The platform drops the isolate's queued tasks; a later isolate may get
    // the same address and must not inherit them.
    v8::platform::NotifyIsolateShutdown(_platform.get(), _isolate);
    _isolate->Dispose();
    _isolate = nullptr;
    _isValid = false;

    // Callbacks added during cleanup are dropped; after-cleanup hooks run with no VM.
    _registerCallbacks.clear();
    runHooks(_afterCleanupHooks);

    _isInCleanup = false;
    // Destroyed after the hooks, so lookups work until here and see an empty table afterwards.
    NativePtrToObjectMap::destroy();
    NonRefNativePtrCreatedByCtorMap::destroy();
    _gcFunc = nullptr;
    printf("ScriptEngine::cleanup end ...\n");
    fflush(stdout);
}

void ScriptEngine::addRegisterCallback(RegisterCallback cb) {
    _registerCallbacks.push_back(cb);
}

void ScriptEngine::addBeforeInitHook(const std::function<void()>& hook) {
    _beforeInitHooks.push_back(hook);
}

void ScriptEngine::addAfterInitHook(const std::function<void()>& hook) {
    _afterInitHooks.push_back(hook);
}

void ScriptEngine::addBeforeCleanupHook(const std::function<void()>& hook) {
    _beforeCleanupHooks.push_back(hook);
}

void ScriptEngine::addAfterCleanupHook(const std::function<void()>& hook) {
    _afterCleanupHooks.push_back(hook);
}

v8::Local<v8::Context> ScriptEngine::_getContext() const {
    // An empty handle when no VM is running.
    if (_isolate == nullptr || _context.IsEmpty()) {
        return v8::Local<v8::Context>();
    }
    return _context.Get(_isolate);
}

bool ScriptEngine::evalString(const char* script, ssize_t length, Value* ret, const char* fileName) {
    // Refused before init, off the engine thread, or with no text.
    if (!_isValid || !pthread_equal(pthread_self(), _engineThread) || script == nullptr) {
        return false;
    }
    _lastScriptTerminated = false;
    if (length < 0) {
        length = static_cast<ssize_t>(strlen(script));
    }
    const char* reportedName = fileName != nullptr ? fileName : "(no filename)";
    std::string originName = reportedName;
    // Example: ".../temp/quick-scripts/src/a.js" gives V8 the origin "src/a.js", while the log
    // lines keep the full name.
    const size_t marker = originName.find(kQuickScriptsMarker);
    if (marker != std::string::npos) {
        originName = originName.substr(marker + strlen(kQuickScriptsMarker));
    }

    v8::HandleScope handleScope(_isolate);
    // The text ends at its first NUL byte, if it has one.
    const void* nul = memchr(script, '\0', static_cast<size_t>(length));
    // Example: length 10 with a NUL at offset 4 compiles only the first 4 bytes.
    const ssize_t textLength = nul != nullptr ? static_cast<const char*>(nul) - script : length;
    v8::Local<v8::String> source;
    v8::Local<v8::String> origin;
    // Text that V8 cannot hold as a string is rejected before the length is narrowed to int.
    if (textLength > static_cast<ssize_t>(v8::String::kMaxLength) ||
        !v8::String::NewFromUtf8(_isolate, script, v8::NewStringType::kNormal, static_cast<int>(textLength))
             .ToLocal(&source) ||
        !v8::String::NewFromUtf8(_isolate, originName.c_str()).ToLocal(&origin)) {
        return false;
    }
    v8::Local<v8::Context> context = _getContext();
    v8::ScriptOrigin scriptOrigin(_isolate, origin, 0, 0);
    // A syntax error reaches the message listener on its own.
    v8::Local<v8::Script> compiled;
    if (!v8::Script::Compile(context, source, &scriptOrigin).ToLocal(&compiled)) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", reportedName);
        fflush(stderr);
        return false;
    }
    bool succeeded = false;
    v8::Local<v8::Message> caughtMessage;
    bool caught = false;
    {
        v8::TryCatch tryCatch(_isolate);
        v8::Local<v8::Value> result;
        // An undefined result leaves *ret as it was.
        if (compiled->Run(context).ToLocal(&result)) {
            succeeded = true;
            if (ret != nullptr && !result->IsUndefined()) {
                jsToSeValue(_isolate, result, ret);
            }
        }
        // Read before the TryCatch closes; a terminated run also counts as not succeeded.
        _lastScriptTerminated = tryCatch.HasTerminated();
        caught = tryCatch.HasCaught();
        if (caught) {
            caughtMessage = tryCatch.Message();
        }
    }
    // Reported outside the try-catch, so an error thrown by "__errorHandler"
    // is reported in its turn.
    if (caught) {
        fprintf(stderr, "ScriptEngine::evalString catch exception:\n");
        fflush(stderr);
        if (!caughtMessage.IsEmpty()) {
            onMessageCallback(caughtMessage, v8::Undefined(_isolate));
        }
    }
    if (!succeeded) {
        fprintf(stderr, "ScriptEngine::evalString script %s, failed!\n", reportedName);
        fflush(stderr);
    }
    return succeeded;
}

bool ScriptEngine::runScript(const std::string& path, Value* ret) {
    // Reset here too, so a failed read does not leave the previous script's flag standing.
    _lastScriptTerminated = false;
    std::string text;
    // Without the delegate's reader the text stays empty and the call fails as an empty buffer.
    if (_fileOperationDelegate.onGetStringFromFile) {
        text = _fileOperationDelegate.onGetStringFromFile(path);
    }
    if (text.empty()) {
        fprintf(stderr, "ScriptEngine::runScript script %s, buffer is empty!\n", path.c_str());
        fflush(stderr);
        return false;
    }
    return evalString(text.c_str(), static_cast<ssize_t>(text.size()), ret, path.c_str());
}

void ScriptEngine::reportGcSizes(const char* phase) {
    printf("GC %s ..., (js->native map) size: %d, all objects: %d\n", phase,
           static_cast<int>(NativePtrToObjectMap::size()), Object::liveObjectCount());
    fflush(stdout);
}

void ScriptEngine::garbageCollect() {
    if (_isolate == nullptr) {
        return;
    }
    reportGcSizes("begin");
    // With __jsb_gc__, a full collection runs through the script function; otherwise the
    // notifications below ask V8 to collect within a one-second idle deadline.
    if (_gcFunc != nullptr) {
        _gcFunc->call(EmptyValueArray, nullptr);
    } else {
        _isolate->ContextDisposedNotification(true);
        _isolate->IdleNotificationDeadline(_platform->MonotonicallyIncreasingTime() + 1.0);
        _isolate->LowMemoryNotification();
    }
    reportGcSizes("end");
}

void ScriptEngine::pumpMessageLoop() {
    if (_isolate == nullptr) {
        return;
    }
    // Loops until no task is left, so tasks queued by earlier tasks run in the same call.
    while (v8::platform::PumpMessageLoop(_platform.get(), _isolate)) {
    }
}

// Called by _acquireArgs when every pooled array is in use. The arrays sit behind unique_ptr, so
// references already handed out stay valid as the pool vector grows.
void ScriptEngine::growArgsPool() {
    auto args = std::make_unique<ValueArray>();
    args->reserve(kReservedArgs);
    _argsPool.push_back(std::move(args));
}

} // namespace se
