/*
 * Binds the native XMLHttpRequest to a script class of the same name. The constructor pairs each
 * script object with a new native request and wires its event hooks, the functions and accessors
 * forward to the native object after checking that it is still bound, and the finalizer gives up
 * the script's hold. Hooks reach the script object through a shared ScriptLink that goes dead
 * after a restart or during cleanup. The object is rooted from load start to transfer end so its
 * handlers survive garbage collection meanwhile. Response bodies are written straight into V8,
 * sharing the native buffer for large ASCII text and for array buffers.
 */
#include "scripting/js-bindings/manual/jsb_xmlhttprequest.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Data.h"
#include "network/XMLHttpRequest.h"
#include "scripting/js-bindings/manual/JSBClassType.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

constexpr const char* kSource = "scripting/js-bindings/manual/jsb_xmlhttprequest";

// The registered class, used by the constructor binding; null before registration, when creation
// failed, and after the engine's cleanup.
se::Class* s_xhrClass = nullptr;

// The script object a native object's hooks call into, for the engine run
// that made it: after a restart they call nothing.
struct ScriptLink {
    se::Value object; // holds the wrapper, does not keep the script object alive
    // The engine generation at connection time; hooks that fire in a later generation find
    // nothing.
    uint32_t generation = 0;

    // Null when the engine is invalid or cleaning up, when the generation has changed, or when the
    // wrapper no longer has its script object; every hook checks this before each use.
    se::Object* reachable() const {
        se::ScriptEngine* engine = se::ScriptEngine::getInstance();
        if (!engine->isValid() || engine->isInCleanup() || engine->getGeneration() != generation ||
            !object.isObject() || !object.toObject()->hasScriptObject()) {
            return nullptr;
        }
        return object.toObject();
    }
};

// Calls the object's handler `name`, looked up now, so a handler set after
// "send" is found; anything that is not a function is skipped silently.
void callEventHandler(se::Object* object, const char* name) {
    // Handles made by the lookup and the call are freed on return, whatever scope the native
    // caller had open.
    v8::HandleScope handleScope(se::ScriptEngine::getInstance()->_getIsolate());
    se::Value handler;
    if (object->getProperty(name, &handler) && handler.isObject() && handler.toObject()->isFunction()) {
        handler.toObject()->call(se::EmptyValueArray, object);
    }
}

// All hooks of one request share the link; each caller passes a string literal, so the captured
// name pointer stays valid.
std::function<void()> eventHook(const std::shared_ptr<ScriptLink>& link, const char* name) {
    return [link, name] {
        // A dead link makes the hook do nothing, so events after a restart or during cleanup reach
        // no script.
        if (se::Object* object = link->reachable()) {
            callEventHandler(object, name);
        }
    };
}

// Runs once per script object, from the constructor; the hooks are assigned over whatever the
// native request held.
void connectHooks(XMLHttpRequest* xhr, se::Object* object) {
    auto link = std::make_shared<ScriptLink>();
    link->object.setObject(object);
    link->generation = se::ScriptEngine::getInstance()->getGeneration();
    // Rooted while a transfer runs, so the object and its handlers are
    // still there when it ends.
    xhr->onloadstart = [link] {
        if (se::Object* object = link->reachable()) {
            object->root();
            callEventHandler(object, "onloadstart");
        }
    };
    // Ends the rooting begun at loadstart; if the link went dead meanwhile, nothing is unrooted.
    xhr->onTransferEnded = [link] {
        if (se::Object* object = link->reachable()) {
            object->unroot();
        }
    };
    xhr->onload = eventHook(link, "onload");
    xhr->onloadend = eventHook(link, "onloadend");
    xhr->onreadystatechange = eventHook(link, "onreadystatechange");
    xhr->onabort = eventHook(link, "onabort");
    xhr->onerror = eventHook(link, "onerror");
    xhr->ontimeout = eventHook(link, "ontimeout");
}

// Every binding starts here: for a script object whose native was unbound, it reports the
// precondition under the caller's name and returns null, which the caller turns into a false
// return.
XMLHttpRequest* nativeOf(se::State& s, const char* wrapper, int line) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    if (xhr == nullptr) {
        se::internal::reportPrecondition(kSource, line, wrapper, "%s : Invalid Native Object", wrapper);
    }
    return xhr;
}

// ---- Construction and finalization ----

bool XMLHttpRequest_finalize(se::State& s) {
    auto* xhr = static_cast<XMLHttpRequest*>(s.nativeThisObject());
    // Logs the native address of each finalized request to stdout.
    printf("XMLHttpRequest_finalize, %p ... \n", static_cast<void*>(xhr));
    fflush(stdout);
    // The last hold goes with the frame's pool: a finalizer may run while
    // the object's own code is still on the stack.
    if (xhr->getReferenceCount() == 1) {
        xhr->autorelease();
    } else {
        xhr->release();
    }
    return true;
}
SE_BIND_FINALIZE_FUNC(XMLHttpRequest_finalize)

bool XMLHttpRequest_constructor(se::State& s) {
    // The private data is set before the hooks are connected; the finalizer later gives up this
    // allocation's hold, either at once or through the autorelease pool.
    auto* xhr = new XMLHttpRequest();
    s.thisObject()->setPrivateData(xhr);
    connectHooks(xhr, s.thisObject());
    return true;
}
SE_BIND_CTOR(XMLHttpRequest_constructor, s_xhrClass, XMLHttpRequest_finalize)

// ---- Functions ----

bool XMLHttpRequest_open(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_open", 745);
    if (xhr == nullptr) {
        return false;
    }
    // Only the method and URL are read, and further arguments are ignored; the script gets the
    // native open's result.
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        se::internal::reportError(kSource, 758, "wrong number of arguments: %d, was expecting >=2",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::string method;
    std::string url;
    seval_to_std_string(args[0], &method);
    seval_to_std_string(args[1], &url);
    s.rval().setBoolean(xhr->open(method, url));
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_open, kSource, 761)

bool XMLHttpRequest_abort(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_abort", 768);
    if (xhr == nullptr) {
        return false;
    }
    xhr->abort();
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_abort, kSource, 773)

bool sendBytes(XMLHttpRequest* xhr, const uint8_t* bytes, size_t length) {
    keel::Data data;
    data.copy(bytes, static_cast<ssize_t>(length));
    xhr->sendData(data);
    return true;
}

bool XMLHttpRequest_send(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_send", 790);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // With no argument, null or undefined, the request is sent with no body.
    if (args.empty() || args[0].isNullOrUndefined()) {
        xhr->sendRequest();
        return true;
    }
    const se::Value& body = args[0];
    // Strings are passed with their full length rather than as a C string.
    if (body.isString()) {
        const std::string& text = body.toString();
        xhr->setRequestBody(text.data(), text.size());
        xhr->sendRequest();
        return true;
    }
    if (body.isObject()) {
        se::Object* object = body.toObject();
        uint8_t* bytes = nullptr;
        size_t length = 0;
        if (object->isTypedArray()) {
            // If the view's bytes cannot be read, nothing is sent and the call fails.
            if (!object->getTypedArrayData(&bytes, &length)) {
                se::internal::reportError(kSource, 808, "Failed to get data of TypedArray!");
                return false;
            }
            return sendBytes(xhr, bytes, length);
        }
        if (object->isArrayBuffer()) {
            if (!object->getArrayBufferData(&bytes, &length)) {
                se::internal::reportError(kSource, 824, "Failed to get data of ArrayBufferObject!");
                return false;
            }
            return sendBytes(xhr, bytes, length);
        }
        // Any other object, such as a plain object, is refused.
        se::internal::reportError(kSource, 830, "args[0] isn't a typed array or an array buffer");
        return false;
    }
    // Booleans, numbers and every remaining kind are refused; the message names only boolean or
    // number.
    se::internal::reportError(kSource, 842, "args[0] type: %s isn't supported!",
                              body.isBoolean() ? "boolean" : "number");
    return false;
}
SE_BIND_FUNC_AT(XMLHttpRequest_send, kSource, 849)

bool XMLHttpRequest_setRequestHeader(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_setRequestHeader", 857);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.size() < 2) {
        se::internal::reportError(kSource, 869, "wrong number of arguments: %d, was expecting >=2",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::string name;
    std::string value;
    seval_to_std_string(args[0], &name);
    seval_to_std_string(args[1], &value);
    // When the native side refuses the pair, the call fails; the logged name is replaced by "(line
    // break)" if it holds CR or LF, so the log entry stays on one line.
    if (!xhr->setRequestHeader(name, value)) {
        // The name only: a value may be a secret.
        se::internal::reportError(kSource, 866,
                                  "the request header \"%s\" is refused: a name is a token, a value has no line "
                                  "break, and the body's framing is not set by scripts",
                                  name.find_first_of("\r\n") == std::string::npos ? name.c_str() : "(line break)");
        return false;
    }
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_setRequestHeader, kSource, 872)

bool XMLHttpRequest_getAllResponseHeaders(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getAllResponseHeaders", 880);
    if (xhr == nullptr) {
        return false;
    }
    s.rval().setString(xhr->getAllResponseHeaders());
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_getAllResponseHeaders, kSource, 884)

bool XMLHttpRequest_getResonpseHeader(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getResonpseHeader", 892);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::internal::reportError(kSource, 898, "wrong number of arguments: %d, was expecting > 0",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::string name;
    seval_to_std_string(args[0], &name);
    s.rval().setString(xhr->getResponseHeader(name));
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_getResonpseHeader, kSource, 901)

bool XMLHttpRequest_overrideMimeType(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_overrideMimeType", 908);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // A missing or non-string argument is ignored, and the call still succeeds.
    if (!args.empty() && args[0].isString()) {
        xhr->setOverrideMimeType(args[0].toString());
    }
    return true;
}
SE_BIND_FUNC_AT(XMLHttpRequest_overrideMimeType, kSource, 915)

// ---- Accessors ----

// Getters and setters reporting the fixed location of their failures.
#define XHR_BIND_GETTER_AT(funcName, line) SE_BIND_PROP_GET_AT(funcName, kSource, line)
#define XHR_BIND_SETTER_AT(funcName, line) SE_BIND_PROP_SET_AT(funcName, kSource, line)

bool XMLHttpRequest_getMIMEType(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getMIMEType", 922);
    if (xhr == nullptr) {
        return false;
    }
    s.rval().setString(xhr->getMimeType());
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getMIMEType, 928)

bool XMLHttpRequest_getReadyState(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getReadyState", 935);
    if (xhr == nullptr) {
        return false;
    }
    // The ready state enum reaches scripts as its integer value.
    s.rval().setInt32(static_cast<int32_t>(xhr->getReadyState()));
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getReadyState, 940)

bool XMLHttpRequest_getStatus(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getStatus", 945);
    if (xhr == nullptr) {
        return false;
    }
    s.rval().setInt32(xhr->getStatus());
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getStatus, 950)

bool XMLHttpRequest_getStatusText(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getStatusText", 955);
    if (xhr == nullptr) {
        return false;
    }
    s.rval().setString(xhr->getStatusText());
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getStatusText, 960)

// ---- The body as script values ----
//
// The general return path copies a native string and ends it at its first
// zero byte; a body is bytes, and may be hundreds of megabytes. So the two
// body accessors check their call through the usual wrapper and then write
// the value themselves: the whole body, sharing the one native buffer where
// V8 allows it.

// Below this a copy costs less than sharing.
constexpr size_t kSharedBodyMinBytes = 64 * 1024;

// An ASCII text body as a V8 string over the native bytes; the string holds
// the buffer until V8 lets it go.
class SharedBodyText : public v8::String::ExternalOneByteStringResource {
public:
    // V8 reads data() and length() for as long as the string lives, so the buffer must stay
    // unchanged while any string uses it; the held pointer keeps it allocated until then.
    explicit SharedBodyText(std::shared_ptr<std::vector<char>> body) : _body(std::move(body)) {}
    const char* data() const override { return _body->data(); }
    size_t length() const override { return _body->size(); }

private:
    const std::shared_ptr<std::vector<char>> _body;
};

// Every byte of the text (zero bytes too); undefined when it is longer than
// a script string can be.
v8::Local<v8::Value> bodyText(v8::Isolate* isolate, const XMLHttpRequest& xhr) {
    const std::string_view text = xhr.getResponseText();
    // kMaxLength fits in an int, so passing this check also keeps the int cast below in range.
    if (text.size() > static_cast<size_t>(v8::String::kMaxLength)) {
        return v8::Undefined(isolate);
    }
    v8::Local<v8::String> string;
    // Only ASCII text can be shared: a one-byte V8 string is Latin-1, which matches UTF-8 only
    // below 128. For example, a 100 KB ASCII body is shared, while a 10 KB body or any non-ASCII
    // body is copied.
    if (xhr.isResponseTextAscii() && text.size() >= kSharedBodyMinBytes) {
        auto* shared = new SharedBodyText(xhr.getResponseBody());
        if (v8::String::NewExternalOneByte(isolate, shared).ToLocal(&string)) {
            return string; // V8 disposes of the resource with the string
        }
        delete shared; // a refused resource stays ours
        return v8::Undefined(isolate);
    }
    // Copies the bytes, decoded as UTF-8 with an explicit length, so zero bytes stay in the
    // string.
    if (!v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal, static_cast<int>(text.size()))
             .ToLocal(&string)) {
        return v8::Undefined(isolate);
    }
    return string;
}

// An ArrayBuffer over the body's buffer: every read shares the same bytes,
// as one object would.
v8::Local<v8::Value> bodyBuffer(v8::Isolate* isolate, const XMLHttpRequest& xhr) {
    const std::string_view bytes = xhr.getResponseBytes();
    // An empty body gives a fresh empty buffer without taking a hold on the native one.
    if (bytes.empty()) {
        return v8::ArrayBuffer::New(isolate, 0);
    }
    // The deleter may run on any thread; it only drops this hold.
    auto* hold = new std::shared_ptr<std::vector<char>>(xhr.getResponseBody());
    // The heap-held shared pointer is the deleter's data; V8 deletes it when the backing store is
    // freed, which keeps the body alive exactly that long.
    std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
        (*hold)->data(), (*hold)->size(),
        [](void*, size_t, void* holder) { delete static_cast<std::shared_ptr<std::vector<char>>*>(holder); }, hold);
    return v8::ArrayBuffer::New(isolate, std::shared_ptr<v8::BackingStore>(std::move(store)));
}

// The parsed text when it is an object or an array, else null.
v8::Local<v8::Value> bodyJson(v8::Isolate* isolate, const XMLHttpRequest& xhr) {
    // Text that is too long or cannot be converted comes back undefined, and so becomes null here.
    v8::Local<v8::Value> text = bodyText(isolate, xhr);
    v8::Local<v8::Value> parsed;
    if (!text->IsString()) {
        return v8::Null(isolate);
    }
    // Catches the SyntaxError of a malformed body so it never reaches the script; a primitive
    // result such as "42" also gives null.
    v8::TryCatch tryCatch(isolate);
    if (!v8::JSON::Parse(isolate->GetCurrentContext(), text.As<v8::String>()).ToLocal(&parsed) ||
        !parsed->IsObject()) {
        return v8::Null(isolate);
    }
    return parsed;
}

// The native bound to the property's receiver, or null when none is bound.
XMLHttpRequest* receiverOf(const v8::PropertyCallbackInfo<v8::Value>& info) {
    return static_cast<XMLHttpRequest*>(se::getPrivateOfReceiver(info.GetIsolate(), info.This(), info.Data()));
}

bool XMLHttpRequest_getResponseText(se::State& s) {
    // The value is written by the accessor below.
    return nativeOf(s, "XMLHttpRequest_getResponseText", 965) != nullptr;
}

// invokeGetter runs the check above and reports any failure; when a native is bound, the body text
// replaces whatever that check returned.
void XMLHttpRequest_getResponseTextRegistry(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    se::internal::invokeGetter(info, XMLHttpRequest_getResponseText, "XMLHttpRequest_getResponseText", kSource, 970);
    if (XMLHttpRequest* xhr = receiverOf(info)) {
        v8::HandleScope handleScope(info.GetIsolate());
        info.GetReturnValue().Set(bodyText(info.GetIsolate(), *xhr));
    }
}

// responseXML is always null; no document is ever built.
bool XMLHttpRequest_getResponseXML(se::State& s) {
    s.rval().setNull();
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getResponseXML, 980)

enum class ResponseForm { TEXT, BYTES, JSON, NONE, INVALID };

// What "response" gives: the text whatever the ready state, the other
// forms only once done.
ResponseForm responseFormOf(const XMLHttpRequest& xhr) {
    using Type = XMLHttpRequest::ResponseType;
    // For example, responseType "json" while loading gives NONE, so response reads null; "text"
    // gives TEXT in any state; "document" gives INVALID once done.
    const Type type = xhr.getResponseType();
    if (type == Type::STRING) {
        return ResponseForm::TEXT;
    }
    if (xhr.getReadyState() != XMLHttpRequest::ReadyState::DONE) {
        return ResponseForm::NONE;
    }
    switch (type) {
    case Type::ARRAY_BUFFER: return ResponseForm::BYTES;
    case Type::JSON: return ResponseForm::JSON;
    default: return ResponseForm::INVALID;
    }
}

bool XMLHttpRequest_getResponse(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getResponse", 990);
    if (xhr == nullptr) {
        return false;
    }
    // Only NONE writes a value here; the forms with a body are left to the accessor, and INVALID
    // fails the call.
    switch (responseFormOf(*xhr)) {
    case ResponseForm::NONE: s.rval().setNull(); return true;
    case ResponseForm::INVALID:
        se::internal::reportPrecondition(kSource, 1014, "XMLHttpRequest_getResponse", "Invalid response type");
        return false;
    default: return true; // written by the accessor below
    }
}

void XMLHttpRequest_getResponseRegistry(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    // The wrapper reports an unbound receiver, and the early return then leaves its result
    // untouched.
    se::internal::invokeGetter(info, XMLHttpRequest_getResponse, "XMLHttpRequest_getResponse", kSource, 1020);
    XMLHttpRequest* xhr = receiverOf(info);
    if (xhr == nullptr) {
        return;
    }
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope handleScope(isolate);
    // NONE and INVALID fall to default, keeping the null or the failure the wrapper set.
    switch (responseFormOf(*xhr)) {
    case ResponseForm::TEXT: info.GetReturnValue().Set(bodyText(isolate, *xhr)); break;
    case ResponseForm::BYTES: info.GetReturnValue().Set(bodyBuffer(isolate, *xhr)); break;
    case ResponseForm::JSON: info.GetReturnValue().Set(bodyJson(isolate, *xhr)); break;
    default: break;
    }
}

bool XMLHttpRequest_getTimeout(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getTimeout", 1026);
    if (xhr == nullptr) {
        return false;
    }
    // The timeout in milliseconds, as an unsigned long.
    s.rval().setUlong(xhr->getTimeout());
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getTimeout, 1030)

bool XMLHttpRequest_setTimeout(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_setTimeout", 1034);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::internal::reportError(kSource, 1048, "wrong number of arguments: %d, was expecting > 0",
                                  static_cast<int>(args.size()));
        return false;
    }
    uint64_t milliseconds = 0;
    // A value that cannot be read as an unsigned integer fails the setter and keeps the old
    // timeout.
    if (!seval_to_ulong(args[0], &milliseconds)) {
        se::internal::reportPrecondition(kSource, 1039, "XMLHttpRequest_setTimeout", "args[0] isn't a number");
        return false;
    }
    // Only a warning: a value such as 5, meant as seconds, still becomes a 5 ms timeout.
    if (milliseconds < 50) {
        fprintf(stderr,
                "The timeout value (%lu ms) is too small, please note that timeout unit is milliseconds!",
                static_cast<unsigned long>(milliseconds));
        fflush(stderr);
    }
    xhr->setTimeout(milliseconds);
    return true;
}
XHR_BIND_SETTER_AT(XMLHttpRequest_setTimeout, 1051)

bool XMLHttpRequest_getResponseType(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_getResponseType", 1085);
    if (xhr == nullptr) {
        return false;
    }
    switch (xhr->getResponseType()) {
    case XMLHttpRequest::ResponseType::STRING: s.rval().setString("text"); break;
    case XMLHttpRequest::ResponseType::ARRAY_BUFFER: s.rval().setString("arraybuffer"); break;
    case XMLHttpRequest::ResponseType::JSON: s.rval().setString("json"); break;
    // DOCUMENT, which the setter accepts, reads back as undefined.
    default: break; // undefined
    }
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getResponseType, 1090)

bool XMLHttpRequest_setResponseType(se::State& s) {
    XMLHttpRequest* xhr = nativeOf(s, "XMLHttpRequest_setResponseType", 1096);
    if (xhr == nullptr) {
        return false;
    }
    const se::ValueArray& args = s.args();
    if (args.empty()) {
        se::internal::reportError(kSource, 1109, "wrong number of arguments: %d, was expecting > 0",
                                  static_cast<int>(args.size()));
        return false;
    }
    std::string type;
    // Non-string values go through the usual string conversion before matching.
    seval_to_std_string(args[0], &type);
    using Type = XMLHttpRequest::ResponseType;
    // Matching is exact and case-sensitive, so "JSON" or an empty string is refused.
    if (type == "text") {
        xhr->setResponseType(Type::STRING);
    } else if (type == "json") {
        xhr->setResponseType(Type::JSON);
    } else if (type == "arraybuffer") {
        xhr->setResponseType(Type::ARRAY_BUFFER);
    } else if (type == "document") {
        xhr->setResponseType(Type::DOCUMENT);
    } else {
        se::internal::reportPrecondition(kSource, 1104, "XMLHttpRequest_setResponseType",
                                         "The response type isn't supported!");
        return false;
    }
    return true;
}
XHR_BIND_SETTER_AT(XMLHttpRequest_setResponseType, 1112)

bool XMLHttpRequest_getWithCredentials(se::State&) {
    // Prints a notice on every read and leaves the value undefined.
    printf("XMLHttpRequest.withCredentials isn't implemented on JSB!");
    fflush(stdout);
    return true;
}
XHR_BIND_GETTER_AT(XMLHttpRequest_getWithCredentials, 1124)

#undef XHR_BIND_GETTER_AT
#undef XHR_BIND_SETTER_AT

} // namespace

bool register_xmlhttprequest_class(se::Object* global) {
    se::Class* cls = se::Class::create("XMLHttpRequest", global, nullptr, _SE(XMLHttpRequest_constructor));
    // Cleared first, so a failed creation leaves no class from an earlier engine run.
    s_xhrClass = nullptr;
    if (cls == nullptr) {
        return true; // the scripts go without the class
    }
    cls->defineFinalizeFunction(_SE(XMLHttpRequest_finalize));
    cls->defineFunction("open", _SE(XMLHttpRequest_open));
    cls->defineFunction("abort", _SE(XMLHttpRequest_abort));
    cls->defineFunction("send", _SE(XMLHttpRequest_send));
    cls->defineFunction("setRequestHeader", _SE(XMLHttpRequest_setRequestHeader));
    cls->defineFunction("getAllResponseHeaders", _SE(XMLHttpRequest_getAllResponseHeaders));
    cls->defineFunction("getResponseHeader", _SE(XMLHttpRequest_getResonpseHeader));
    cls->defineFunction("overrideMimeType", _SE(XMLHttpRequest_overrideMimeType));
    cls->defineProperty("__mimeType", _SE(XMLHttpRequest_getMIMEType), nullptr);
    cls->defineProperty("readyState", _SE(XMLHttpRequest_getReadyState), nullptr);
    cls->defineProperty("status", _SE(XMLHttpRequest_getStatus), nullptr);
    cls->defineProperty("statusText", _SE(XMLHttpRequest_getStatusText), nullptr);
    cls->defineProperty("responseText", _SE(XMLHttpRequest_getResponseText), nullptr);
    cls->defineProperty("responseXML", _SE(XMLHttpRequest_getResponseXML), nullptr);
    cls->defineProperty("response", _SE(XMLHttpRequest_getResponse), nullptr);
    // timeout and responseType are the only properties defined with setters.
    cls->defineProperty("timeout", _SE(XMLHttpRequest_getTimeout), _SE(XMLHttpRequest_setTimeout));
    cls->defineProperty("responseType", _SE(XMLHttpRequest_getResponseType), _SE(XMLHttpRequest_setResponseType));
    cls->defineProperty("withCredentials", _SE(XMLHttpRequest_getWithCredentials), nullptr);
    cls->install();
    JSBClassType::registerClass<XMLHttpRequest>(cls);
    s_xhrClass = cls;
    // The engine destroys its classes at cleanup.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] { s_xhrClass = nullptr; });
    return true;
}
