#include "platform/linux/x11/XimSession.h"

#include <algorithm>

namespace keel {

namespace {

constexpr uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
// The encodings offered, as Xlib offers them: UTF-8 first, then the
// protocol's mandatory one (the box turns it into UTF-8).
const char* const kUtf8 = "UTF-8";
const char* const kCompoundText = "COMPOUND_TEXT";
// Keys sent after a Return the server replied to without handing it back
// that are kept, at most, in case it hands it back late.
constexpr size_t kKeysKeptAfterReturn = 1024;
// The keyboard group XKB reports in a key's state (bits 13 and 14).
constexpr uint16_t kKeyboardGroup = 0x6000;

uint32_t maskOf(uint8_t keyEventType) {
    return keyEventType == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
}

// Whether a key handed back is the key sent, but maybe for its time: its
// type, key code and modifiers but the `unnamed` ones (see unnamedModifiers).
bool isSameKey(const xcb_key_press_event_t& sent, const xcb_key_press_event_t& key, uint16_t unnamed) {
    const uint16_t named = static_cast<uint16_t>(~unnamed);
    return (sent.response_type & 0x7F) == (key.response_type & 0x7F) && sent.detail == key.detail &&
           (sent.state & named) == (key.state & named);
}

// Whether a key sent may be the key handed back: the same key, of its time
// or stamped by the server (with time 0, CurrentTime, or a later X time).
bool mayBeHandedBackAs(const xcb_key_press_event_t& sent, const xcb_key_press_event_t& key, uint16_t unnamed) {
    return isSameKey(sent, key, unnamed) &&
           (key.time == XCB_CURRENT_TIME || static_cast<int32_t>(key.time - sent.time) >= 0);
}

uint16_t idOf(const std::vector<xim::Attribute>& attributes, const std::string& name, bool* found) {
    for (const xim::Attribute& attribute : attributes) {
        if (attribute.name == name) {
            *found = true;
            return attribute.id;
        }
    }
    *found = false;
    return 0;
}

} // namespace

XimSession::XimSession(Setup setup, Send send) : _setup(std::move(setup)), _send(std::move(send)) {}

void XimSession::start() {
    _state = State::Connecting;
    sendStep(xim::connect());
}

void XimSession::send(const xim::Packet& packet) {
    if (_state != State::Ended) {
        _send(packet);
    }
}

void XimSession::sendStep(const xim::Packet& packet) {
    _stepSentAt = _setup.now();
    send(packet);
}

std::optional<XimSession::Clock::time_point> XimSession::silentSince() const {
    if (isConnecting()) {
        return _stepSentAt;
    }
    std::optional<Clock::time_point> oldest;
    if (!isReady()) {
        return oldest;
    }
    for (const Request& request : _requests) {
        if (request.progress == Request::Progress::Sent && (!oldest || request.sentAt < *oldest)) {
            oldest = request.sentAt;
        }
    }
    // A server answering the requests before, one after another, is busy,
    // not stalled.
    if (oldest && _answeredAt > *oldest) {
        oldest = _answeredAt;
    }
    return oldest;
}

void XimSession::receive(const uint8_t* data, size_t size) {
    if (_state == State::Ended || _state == State::Failed) {
        return;
    }
    if (const std::optional<xim::ServerMessage> message = xim::readMessage(data, size)) {
        handle(*message);
    }
}

void XimSession::handle(const xim::ServerMessage& message) {
    switch (message.opcode) {
    case xim::kConnectReply:
        if (_state == State::Connecting) {
            _state = State::Opening;
            sendStep(xim::open(_setup.locale));
        }
        return;
    case xim::kAuthRequired:
    case xim::kAuthNext:
    case xim::kAuthNg:
        // keel offers no authentication: in the handshake it is a refusal;
        // later, the server is going.
        if (isReady()) {
            end();
        } else {
            fail();
        }
        return;
    case xim::kRegisterTriggerKeys:
        _onKeys = message.onKeys;
        _offKeys = message.offKeys;
        return;
    case xim::kOpenReply:
        if (_state == State::Opening) {
            opened(message);
        }
        return;
    case xim::kEncodingNegotiationReply:
        if (_state != State::Negotiating || message.imid != _imid) {
            return;
        }
        _utf8 = message.encodingIndex == 0;
        if (_hasQueryInputStyle) {
            _state = State::QueryingStyles;
            sendStep(xim::getImValues(_imid, {_queryInputStyleId}));
        } else {
            stylesKnown(xim::kPreeditNothing | xim::kStatusNothing);
        }
        return;
    case xim::kGetImValuesReply: {
        if (_state != State::QueryingStyles || message.imid != _imid) {
            return;
        }
        std::vector<uint32_t> styles;
        for (const xim::AttributeData& value : message.values) {
            if (value.id == _queryInputStyleId) {
                styles = xim::readInputStyles(value.value).value_or(std::vector<uint32_t>());
            }
        }
        // Compositions show in the server's own window, or nowhere: the box
        // sees only finished text.
        for (const uint32_t wanted : {xim::kPreeditNothing | xim::kStatusNothing, xim::kPreeditNone | xim::kStatusNone}) {
            if (std::find(styles.begin(), styles.end(), wanted) != styles.end()) {
                stylesKnown(wanted);
                return;
            }
        }
        fail();
        return;
    }
    case xim::kSetEventMask:
        // Input-context 0: the server's mask for every context of its
        // input method, which may come before the handshake ends.
        if (message.imid != _imid) {
            return;
        }
        if (message.icid == 0) {
            _forwardMask = message.forwardMask;
            _syncMask = message.syncMask;
            for (Context& context : _contexts) {
                context.forwardMask = message.forwardMask;
                context.syncMask = message.syncMask;
            }
        } else if (Context* context = contextOfIcid(message.icid)) {
            context->forwardMask = message.forwardMask;
            context->syncMask = message.syncMask;
        }
        return;
    case xim::kError:
        handleError(message);
        return;
    default:
        break;
    }
    if (!isReady() || message.imid != _imid) {
        return;
    }
    if (message.opcode == xim::kCommit || message.opcode == xim::kForwardEvent) {
        answerFlowSeen(message.flag);
    }
    switch (message.opcode) {
    case xim::kCreateIcReply: {
        const auto request = std::find_if(_requests.begin(), _requests.end(), [](const Request& waiting) {
            return waiting.kind == Request::Kind::CreateContext && waiting.progress == Request::Progress::Sent;
        });
        if (request == _requests.end()) {
            return;
        }
        Context* context = contextOfBox(request->box);
        context->icid = message.icid;
        context->created = true;
        complete(request);
        return;
    }
    case xim::kDestroyIcReply: {
        // The server hears of nothing of the context after this; an id it
        // gives again is a new context's.
        const auto context = std::find_if(_contexts.begin(), _contexts.end(), [&](const Context& destroyed) {
            return destroyed.created && destroyed.closed && destroyed.icid == message.icid;
        });
        if (context == _contexts.end()) {
            return;
        }
        heard();
        forgetContext(context->box);
        pump();
        return;
    }
    default:
        break;
    }
    Context* context = contextOfIcid(message.icid);
    if (context == nullptr) {
        // Of a context that is gone, nothing reaches a box; but a server
        // that waits for the reply to it would hold everything after it.
        const bool synchronous = message.opcode == xim::kSync ||
                                 ((message.opcode == xim::kCommit || message.opcode == xim::kForwardEvent) &&
                                  (message.flag & xim::kSynchronous) != 0);
        if (synchronous) {
            send(xim::syncReply(_imid, message.icid));
        }
        return;
    }
    switch (message.opcode) {
    case xim::kSync:
        send(xim::syncReply(_imid, context->icid));
        return;
    case xim::kSyncReply:
    case xim::kGetIcValuesReply: {
        const auto fenced = sentRequest(context->box, [](Request::Kind kind) {
            return kind == Request::Kind::Key || kind == Request::Kind::Fence;
        });
        if (fenced != _requests.end()) {
            keyReplied(*fenced);
            keepReturnReplied(*context, *fenced);
            complete(fenced);
        }
        return;
    }
    case xim::kTriggerNotifyReply: {
        const auto trigger = sentRequest(context->box, [](Request::Kind kind) {
            return kind == Request::Kind::TriggerOn || kind == Request::Kind::TriggerOff;
        });
        if (trigger == _requests.end()) {
            return;
        }
        // On: the server takes keys (it may say which with its event
        // mask); off: none.
        if (trigger->kind == Request::Kind::TriggerOff) {
            context->forwardMask = 0;
        } else if (context->forwardMask == 0) {
            context->forwardMask = kKeyEvents;
        }
        complete(trigger);
        return;
    }
    case xim::kCommit: {
        Answer committed;
        committed.text = message.text;
        committed.compoundText = !_utf8;
        committed.keysym = message.keysym;
        answer(*context, std::move(committed), (message.flag & xim::kSynchronous) != 0);
        return;
    }
    case xim::kForwardEvent: {
        Answer handedBack;
        // A made-up key is no key: answered, but nothing to read.
        handedBack.isKey = isValidKey(message.key);
        handedBack.key = message.key;
        answer(*context, std::move(handedBack), (message.flag & xim::kSynchronous) != 0);
        return;
    }
    default:
        return;
    }
}

void XimSession::handleError(const xim::ServerMessage& message) {
    // As Xlib's client: the connection and the open are refused by any
    // error; every later request only by one that names keel's input
    // method (and its context, once it has one).
    if (_state == State::Connecting || _state == State::Opening) {
        fail();
        return;
    }
    if ((message.flag & xim::kImidValid) == 0 || message.imid != _imid) {
        return;
    }
    if (_state != State::Ready) {
        fail();
        return;
    }
    if ((message.flag & xim::kIcidValid) != 0) {
        if (Context* context = contextOfIcid(message.icid)) {
            const auto refused = sentRequest(context->box, [](Request::Kind) { return true; });
            if (refused == _requests.end()) {
                return;
            }
            // A key sent synchronously goes to the locale's input method;
            // one sent without waiting was taken, and only the request after
            // it was refused.
            if (refused->kind == Request::Kind::Key && refused->synchronous && !refused->answered &&
                !refused->readHere) {
                readLocally(*refused);
            }
            if (refused->kind == Request::Kind::DestroyContext) {
                // Refused or not, the context is the server's no more.
                heard();
                forgetContext(context->box);
                pump();
                return;
            }
            complete(refused);
            return;
        }
    }
    // The context being created has no id yet: an error naming the input
    // method alone refuses it. The server may make the next box's (as a
    // back end it could not reach then may be back).
    const auto creating = std::find_if(_requests.begin(), _requests.end(), [](const Request& request) {
        return request.kind == Request::Kind::CreateContext && request.progress == Request::Progress::Sent;
    });
    if (creating != _requests.end()) {
        refuseContext(creating);
    }
}

void XimSession::refuseContext(std::deque<Request>::iterator creation) {
    if (Context* context = contextOfBox(creation->box)) {
        context->refused = true;
    }
    complete(creation);
}

void XimSession::opened(const xim::ServerMessage& reply) {
    bool found[3] = {};
    _inputStyleId = idOf(reply.icAttributes, "inputStyle", &found[0]);
    _clientWindowId = idOf(reply.icAttributes, "clientWindow", &found[1]);
    _focusWindowId = idOf(reply.icAttributes, "focusWindow", &found[2]);
    _filterEventsId = idOf(reply.icAttributes, "filterEvents", &_hasFilterEvents);
    if (!found[0] || !found[1] || !found[2]) {
        fail();
        return;
    }
    _queryInputStyleId = idOf(reply.imAttributes, "queryInputStyle", &_hasQueryInputStyle);
    _imid = reply.imid;
    _state = State::Negotiating;
    sendStep(xim::encodingNegotiation(_imid, {kUtf8, kCompoundText}));
}

void XimSession::stylesKnown(uint32_t style) {
    _inputStyle = style;
    _state = State::Ready;
    if (_setup.focused) {
        openContext();
    }
    pump();
}

void XimSession::fail() {
    _state = State::Failed;
}

XimSession::Context* XimSession::contextOfBox(uint64_t box) {
    for (Context& context : _contexts) {
        if (context.box == box) {
            return &context;
        }
    }
    return nullptr;
}

XimSession::Context* XimSession::contextOfIcid(uint16_t icid) {
    // The newest: a server that gives an id again before it replied to the
    // old context's destruction means the new one.
    for (auto context = _contexts.rbegin(); context != _contexts.rend(); ++context) {
        if (context->created && context->icid == icid) {
            return &*context;
        }
    }
    return nullptr;
}

bool XimSession::isTyped(Request::Kind kind) {
    return kind == Request::Kind::Key || kind == Request::Kind::TriggerOn || kind == Request::Kind::TriggerOff;
}

bool XimSession::isValidKey(const xcb_key_press_event_t& key) const {
    const uint8_t type = key.response_type & 0x7F;
    return (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && key.event == _setup.clientWindow &&
           key.detail >= _setup.minKeycode && key.detail <= _setup.maxKeycode;
}

bool XimSession::isReturnPress(const Request& request) {
    constexpr uint32_t kReturn = 0xff0d;
    constexpr uint32_t kKeypadEnter = 0xff8d;
    constexpr uint32_t kIsoEnter = 0xfe34;
    return request.kind == Request::Kind::Key && (request.key.response_type & 0x7F) == XCB_KEY_PRESS &&
           (request.keysym == kReturn || request.keysym == kKeypadEnter || request.keysym == kIsoEnter);
}

bool XimSession::takesKey(const Context& context, uint8_t type) {
    return (context.forwardMask & maskOf(type)) != 0;
}

void XimSession::submitKey(const xcb_key_press_event_t& key, uint32_t keysym) {
    Request request;
    request.key = key;
    request.keysym = keysym;
    request.box = _box;
    if (!isReady()) {
        return;
    }
    request.serial = ++_lastSerial;
    _requests.push_back(request);
    pump();
}

void XimSession::setFocused(bool focused) {
    if (focused == _setup.focused) {
        return;
    }
    if (focused) {
        _setup.focused = true;
        ++_box;
        if (isReady()) {
            openContext();
        }
    } else {
        if (isReady()) {
            closeContext();
        }
        _setup.focused = false;
    }
    pump();
}

void XimSession::openContext() {
    Context context;
    context.box = _box;
    context.forwardMask = _forwardMask;
    context.syncMask = _syncMask;
    _contexts.push_back(context);
    queue(Request::Kind::CreateContext, _box);
    queue(Request::Kind::Focus, _box);
    queue(Request::Kind::Fence, _box);
    // Keys carried from the box that closed, not sent yet, are this box's:
    // its context reads them as it would had they been typed into it (a
    // trigger key turns it on), after the keys before them.
    std::vector<Request> carried;
    for (auto request = _requests.begin(); request != _requests.end();) {
        if (request->carried && request->progress != Request::Progress::Sent) {
            carried.push_back(*request);
            request = _requests.erase(request);
        } else {
            ++request;
        }
    }
    for (Request& request : carried) {
        request.box = _box;
        request.carried = false;
        request.progress = Request::Progress::Queued;
        _requests.push_back(request);
    }
}

void XimSession::queue(Request::Kind kind, uint64_t box) {
    Request request;
    request.kind = kind;
    request.box = box;
    _requests.push_back(request);
}

void XimSession::sendFence(uint16_t icid) {
    // A server that names no filterEvents gets the protocol's own sync
    // request.
    send(_hasFilterEvents ? xim::getIcValues(_imid, icid, {_filterEventsId}) : xim::sync(_imid, icid));
}

void XimSession::closeContext() {
    const uint64_t box = _box;
    if (Context* closing = contextOfBox(box)) {
        if (closing->returnHandedBackLate) {
            keepKeysAfterLateReturn(*closing);
            sendAgainToNextBox(*closing);
        }
        closing->sentSinceReturn.clear();
        closing->returnHandedBackLate = false;
    }
    _heldAnswers.clear();
    // A box that closes with keys it did not read (its box read those typed
    // before what closed it: they were typed after its Return) leaves them
    // to the box open when they are read.
    for (Request& request : _requests) {
        if (isTyped(request.kind) && reachesOpenBox(request) && !request.answered && !request.readHere) {
            request.carried = true;
        }
    }
    const Context* context = contextOfBox(box);
    if (context == nullptr) {
        return;
    }
    if (context->refused) {
        forgetContext(box);
        return;
    }
    const auto sent = [this, box](Request::Kind kind) {
        return std::none_of(_requests.begin(), _requests.end(), [box, kind](const Request& request) {
            return request.box == box && request.kind == kind && request.progress == Request::Progress::Queued;
        });
    };
    const bool created = sent(Request::Kind::CreateContext);
    const bool focused = sent(Request::Kind::Focus);
    // What the server was not sent of the box goes nowhere, but the keys
    // that are the next box's.
    _requests.erase(std::remove_if(_requests.begin(), _requests.end(),
                                   [box](const Request& request) {
                                       return request.box == box && request.progress != Request::Progress::Sent &&
                                              !request.carried;
                                   }),
                    _requests.end());
    if (!created) {
        forgetContext(box);
        return;
    }
    contextOfBox(box)->closed = true;
    // What the server composed there ends with the box, even when the next
    // box opens before it heard.
    if (focused) {
        queue(Request::Kind::Unfocus, box);
    }
    queue(Request::Kind::DestroyContext, box);
}

void XimSession::forgetContext(uint64_t box) {
    // Keys carried from the box that were not sent wait for the next box's
    // context.
    _requests.erase(std::remove_if(_requests.begin(), _requests.end(),
                                   [box](const Request& request) {
                                       return request.box == box &&
                                              !(request.carried && request.progress != Request::Progress::Sent);
                                   }),
                    _requests.end());
    _contexts.erase(std::remove_if(_contexts.begin(), _contexts.end(),
                                   [box](const Context& context) { return context.box == box; }),
                    _contexts.end());
}

void XimSession::classify(const Context& context, Request& request) const {
    if ((request.key.response_type & 0x7F) != XCB_KEY_PRESS) {
        return;
    }
    // Taking keys, the server is on: its off-keys turn it off; else its
    // on-keys turn it on.
    const bool on = takesKey(context, XCB_KEY_PRESS);
    const std::vector<xim::TriggerKey>& triggers = on ? _offKeys : _onKeys;
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (triggers[i].matches(request.keysym, request.key.state)) {
            request.kind = on ? Request::Kind::TriggerOff : Request::Kind::TriggerOn;
            request.triggerIndex = static_cast<uint32_t>(i);
            return;
        }
    }
}

void XimSession::pump() {
    // A Return on its way, or to be read locally, may complete the box: the
    // keys after it wait for what the box makes of it, so that those typed
    // into the next box go to that box's context.
    bool afterReturn = false;
    for (auto request = _requests.begin(); isReady() && request != _requests.end();) {
        if (request->progress == Request::Progress::Sent) {
            // A context being created, a trigger and a key not yet answered
            // hold what comes after them, unless keys go as they come.
            const bool passed = request->kind == Request::Kind::DestroyContext ||
                                (request->kind == Request::Kind::Key && !request->synchronous && sendsKeysAsTheyCome());
            if (!passed) {
                break;
            }
            afterReturn = afterReturn || isReturnPress(*request);
            ++request;
            continue;
        }
        if (request->progress == Request::Progress::Local) {
            afterReturn = afterReturn || isReturnPress(*request);
            ++request;
            continue;
        }
        if (request->kind == Request::Kind::CreateContext) {
            send(xim::createIc(_imid, {{_inputStyleId, _inputStyle},
                                       {_clientWindowId, _setup.clientWindow},
                                       {_focusWindowId, _setup.clientWindow}}));
            request->progress = Request::Progress::Sent;
            request->sentAt = _setup.now();
            break;
        }
        Context* context = contextOfBox(request->box);
        if (context == nullptr && request->carried) {
            // It waits for the next box's context.
            ++request;
            continue;
        }
        if (context != nullptr && context->refused && isTyped(request->kind)) {
            request->progress = Request::Progress::Local;
            afterReturn = afterReturn || isReturnPress(*request);
            ++request;
            continue;
        }
        if (context == nullptr || !context->created) {
            request = _requests.erase(request);
            continue;
        }
        const bool leaving = request->kind == Request::Kind::Unfocus || request->kind == Request::Kind::DestroyContext;
        if (leaving && hasCarriedKeys(request->box)) {
            // The context goes once the keys typed after its box closed are
            // answered in it.
            break;
        }
        if (request->kind == Request::Kind::Focus || request->kind == Request::Kind::Unfocus) {
            send(xim::setIcFocus(_imid, context->icid, request->kind == Request::Kind::Focus));
            request = _requests.erase(request);
            continue;
        }
        request->sentAt = _setup.now();
        if (request->kind == Request::Kind::Fence) {
            sendFence(context->icid);
            request->progress = Request::Progress::Sent;
            break;
        }
        if (request->kind == Request::Kind::DestroyContext) {
            send(xim::destroyIc(_imid, context->icid));
            request->progress = Request::Progress::Sent;
            ++request;
            continue;
        }
        if (_answersUnread || afterReturn) {
            // What the box makes of the answers before (a Return that
            // completes it) decides the context the key goes to.
            break;
        }
        classify(*context, *request);
        if (request->kind == Request::Kind::TriggerOn || request->kind == Request::Kind::TriggerOff) {
            send(xim::triggerNotify(_imid, context->icid, request->kind == Request::Kind::TriggerOff,
                                    request->triggerIndex, kKeyEvents));
            request->progress = Request::Progress::Sent;
            keepSentAfterReturn(*context, *request);
            break;
        }
        const uint8_t type = request->key.response_type & 0x7F;
        if (!takesKey(*context, type)) {
            request->progress = Request::Progress::Local;
            afterReturn = afterReturn || isReturnPress(*request);
            ++request;
            continue;
        }
        // Synchronous when the server asks for it, as Xlib forwards; else
        // a request after the key ends its answers all the same.
        request->synchronous = (context->syncMask & maskOf(type)) != 0;
        send(xim::forwardEvent(_imid, context->icid, request->key, request->synchronous ? xim::kSynchronous : 0));
        request->progress = Request::Progress::Sent;
        keepSentAfterReturn(*context, *request);
        if (request->synchronous) {
            break;
        }
        sendFence(context->icid);
        if (!sendsKeysAsTheyCome()) {
            break;
        }
        ++request;
    }
    emitLocalKeys();
}

void XimSession::emitLocalKeys() {
    for (auto request = _requests.begin(); request != _requests.end();) {
        if (!isTyped(request->kind) || request->readHere || !reachesOpenBox(*request)) {
            ++request;
            continue;
        }
        // A key waits for the answers to the keys before it.
        if (request->progress != Request::Progress::Local) {
            return;
        }
        readLocally(*request);
        request = _requests.erase(request);
    }
}

std::deque<XimSession::Request>::iterator XimSession::sentRequest(uint64_t box, bool (*isKind)(Request::Kind)) {
    return std::find_if(_requests.begin(), _requests.end(), [box, isKind](const Request& request) {
        return request.box == box && request.progress == Request::Progress::Sent && isKind(request.kind);
    });
}

void XimSession::complete(std::deque<Request>::iterator request) {
    heard();
    _requests.erase(request);
    pump();
}

void XimSession::answerFlowSeen(uint16_t flag) {
    if ((flag & xim::kSynchronous) != 0) {
        _answerFlow = AnswerFlow::Synchronous;
        return;
    }
    for (Request& request : _requests) {
        if (request.kind == Request::Kind::Key && request.progress == Request::Progress::Sent) {
            request.answeredWithoutFlag = true;
        }
    }
}

void XimSession::keyReplied(const Request& key) {
    if (key.kind == Request::Kind::Key && key.answeredWithoutFlag && _answerFlow == AnswerFlow::Unknown) {
        _answerFlow = AnswerFlow::Asynchronous;
    }
}

void XimSession::answer(Context& context, Answer answer, bool synchronous) {
    // Text (or a made-up key) that comes while the context's keys wait
    // answers the first of them; a key handed back answers the waiting key
    // it is, or none (see handedBackKey).
    const bool handedBack = answer.isKey;
    const bool press = (answer.key.response_type & 0x7F) == XCB_KEY_PRESS;
    std::vector<Request>& kept = context.sentSinceReturn;
    const auto first = sentRequest(context.box, [](Request::Kind kind) { return kind == Request::Kind::Key; });
    const auto key = handedBack ? handedBackKey(context.box, answer.key) : first;
    const bool lateReturn = handedBack && key == _requests.end() && isKeptReturn(context, answer.key);
    const bool firstLateReturn = lateReturn && !context.returnHandedBackLate;
    bool toBox = isOpenBox(context.box);
    if (key != _requests.end()) {
        key->answered = true;
        toBox = reachesOpenBox(*key) && !key->readHere;
        key->handedBack = key->handedBack || handedBack;
        const auto keptKey = std::find_if(kept.begin(), kept.end(),
                                          [&key](const Request& sent) { return sent.serial == key->serial; });
        if (handedBack && press && keptKey != kept.end() && !context.returnHandedBackLate) {
            // Answering key presses in order, the server took the Returns
            // kept before it (it hands releases back out of turn).
            forgetKeptKeys(context, static_cast<size_t>(keptKey - kept.begin()) + 1);
        }
    } else if (firstLateReturn) {
        // A Return handed back after its reply: the keys kept after it were
        // typed after it.
        context.returnHandedBackLate = toBox;
        context.lateReturn = answer.key;
        context.laterReturns = 0;
    } else if (lateReturn) {
        ++context.laterReturns;
    } else if (first != _requests.end()) {
        // The server's own key, or a later answer to one it replied to:
        // it goes where text would.
        toBox = reachesOpenBox(*first) && !first->readHere;
    }
    if (toBox && (answer.isKey || !answer.text.empty() || answer.keysym != 0)) {
        if (!handedBack) {
            noteAnswered(context.box);
        } else if (key != _requests.end()) {
            key->mayBeAnswered = true;
        }
        if (context.returnHandedBackLate && !firstLateReturn) {
            // It waits for what the box makes of the Return.
            _heldAnswers.push_back(std::move(answer));
        } else {
            _answers.push_back(std::move(answer));
            _answersUnread = true;
        }
    }
    if (synchronous) {
        send(xim::syncReply(_imid, context.icid));
    }
}

std::deque<XimSession::Request>::iterator XimSession::handedBackKey(uint64_t box, const xcb_key_press_event_t& key) {
    // A key handed back names itself: type, key code, modifiers and time. A
    // server may stamp it itself (time 0 or a later X time) and remake its
    // lock and group bits: the waiting key of its time comes first, then one
    // of its whole state, then the first that may be it (see isSameKey).
    const uint16_t unnamed = unnamedModifiers();
    auto found = _requests.end();
    int foundRank = 4;
    for (auto request = _requests.begin(); request != _requests.end() && foundRank > 0; ++request) {
        if (request->box == box && request->kind == Request::Kind::Key &&
            request->progress == Request::Progress::Sent && mayBeHandedBackAs(request->key, key, unnamed)) {
            const int rank = (request->key.time == key.time ? 0 : 2) + (request->key.state == key.state ? 0 : 1);
            if (rank < foundRank) {
                found = request;
                foundRank = rank;
            }
        }
    }
    return found;
}

uint16_t XimSession::unnamedModifiers() const {
    // Caps Lock, NumLock and the keyboard group name no key: a server that
    // makes a key anew from its own idea of them may hand it back with them
    // changed.
    return static_cast<uint16_t>(XCB_MOD_MASK_LOCK | _setup.numLockModifier | kKeyboardGroup);
}

void XimSession::noteAnswered(uint64_t box) {
    // A server reads keys in order: what it sends before its reply to a key
    // (to the key itself, or to the request after it) is the answer to that
    // key or to those before it (replied to already), or its own (a timer,
    // a candidate picked by mouse), never a later key's. So only the first
    // key not replied to may be answered by text; the keys after it are
    // read here if the server goes before it gets to them. (A key handed
    // back names the key it answers: see handedBackKey.)
    const auto first = sentRequest(box, isTyped);
    if (first != _requests.end()) {
        first->mayBeAnswered = true;
    }
}

void XimSession::keepReturnReplied(Context& context, const Request& key) {
    if (!isReturnPress(key) || key.handedBack || key.readHere || !isOpenBox(key.box)) {
        return;
    }
    std::vector<Request>& kept = context.sentSinceReturn;
    const auto sent = std::find_if(kept.begin(), kept.end(),
                                   [&key](const Request& request) { return request.serial == key.serial; });
    if (sent != kept.end()) {
        sent->repliedFirst = true;
    } else if (kept.empty()) {
        kept.push_back(key);
        kept.back().repliedFirst = true;
    }
}

void XimSession::keepSentAfterReturn(Context& context, const Request& request) {
    std::vector<Request>& kept = context.sentSinceReturn;
    if (kept.empty()) {
        return;
    }
    kept.push_back(request);
    if (kept.size() > kKeysKeptAfterReturn && !context.returnHandedBackLate) {
        // A server that takes every key into compositions hands back no
        // key that would show it took the Return: after so many keys it
        // will not hand that Return back, and a box typed in at length
        // keeps no growing list.
        forgetKeptKeys(context, 1);
    }
}

bool XimSession::isKeptReturn(const Context& context, const xcb_key_press_event_t& key) const {
    const uint16_t unnamed = unnamedModifiers();
    return std::any_of(context.sentSinceReturn.begin(), context.sentSinceReturn.end(), [&](const Request& kept) {
        return kept.repliedFirst && mayBeHandedBackAs(kept.key, key, unnamed);
    });
}

void XimSession::keepKeysAfterLateReturn(Context& context) const {
    std::vector<Request>& kept = context.sentSinceReturn;
    const xcb_key_press_event_t& key = context.lateReturn;
    std::vector<size_t> returns;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i].repliedFirst && mayBeHandedBackAs(kept[i].key, key, unnamedModifiers())) {
            if (kept[i].key.time == key.time) {
                returns.assign(1, i);
                break;
            }
            returns.push_back(i);
        }
    }
    if (returns.empty()) {
        kept.clear();
        return;
    }
    const size_t later = std::min(context.laterReturns, returns.size() - 1);
    const size_t handedBack = returns[returns.size() - 1 - later];
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(handedBack) + 1);
}

void XimSession::forgetKeptKeys(Context& context, size_t from) {
    std::vector<Request>& kept = context.sentSinceReturn;
    const auto next = std::find_if(kept.begin() + static_cast<std::ptrdiff_t>(std::min(from, kept.size())),
                                   kept.end(), [](const Request& request) { return request.repliedFirst; });
    kept.erase(kept.begin(), next);
}

void XimSession::sendAgainToNextBox(Context& context) {
    std::vector<Request> again;
    for (const Request& sent : context.sentSinceReturn) {
        for (Request& request : _requests) {
            if (request.serial == sent.serial && request.progress == Request::Progress::Sent) {
                request.readHere = true;
            }
        }
        // Typed anew: classified against the next box's context when sent
        // (an on-key there may have been an off-key here).
        Request key;
        key.key = sent.key;
        key.keysym = sent.keysym;
        key.box = context.box;
        key.carried = true;
        key.serial = ++_lastSerial;
        again.push_back(key);
    }
    // Before the keys typed after them that wait for their turn.
    const auto later = std::find_if(_requests.begin(), _requests.end(), [this](const Request& request) {
        return isTyped(request.kind) && request.progress == Request::Progress::Queued && reachesOpenBox(request);
    });
    _requests.insert(later, again.begin(), again.end());
}

XimSession::Context* XimSession::contextOfOpenBox() {
    return _setup.focused ? contextOfBox(_box) : nullptr;
}

bool XimSession::hasCarriedKeys(uint64_t box) const {
    return std::any_of(_requests.begin(), _requests.end(), [box](const Request& request) {
        return request.box == box && request.carried && request.progress != Request::Progress::Local;
    });
}

void XimSession::readLocally(const Request& request) {
    if (!reachesOpenBox(request)) {
        return;
    }
    Answer local;
    local.isKey = true;
    local.key = request.key;
    _answers.push_back(local);
    _answersUnread = true;
}

void XimSession::readWaitingKeys() {
    if (!_setup.focused) {
        return;
    }
    if (Context* open = contextOfOpenBox(); open != nullptr && open->returnHandedBackLate) {
        // The box closes before it read a Return handed back late: what
        // came after it is read after it.
        open->returnHandedBackLate = false;
        open->sentSinceReturn.clear();
        releaseHeldAnswers();
    }
    for (auto request = _requests.begin(); request != _requests.end();) {
        if (!isTyped(request->kind) || !reachesOpenBox(*request) || request->answered || request->readHere) {
            ++request;
            continue;
        }
        readLocally(*request);
        if (request->progress == Request::Progress::Sent) {
            // Its reply still comes, in its turn.
            request->readHere = true;
            ++request;
        } else {
            request = _requests.erase(request);
        }
    }
}

void XimSession::end() {
    if (Context* open = contextOfOpenBox(); open != nullptr && open->returnHandedBackLate) {
        // The keys typed after a Return handed back late, that the box has
        // not read yet, are read after it; what the server made of them in
        // this context reaches no box.
        keepKeysAfterLateReturn(*open);
        for (const Request& kept : open->sentSinceReturn) {
            for (Request& request : _requests) {
                request.readHere = request.readHere || request.serial == kept.serial;
            }
            readLocally(kept);
        }
    }
    _heldAnswers.clear();
    for (const Request& request : _requests) {
        if (isTyped(request.kind) && !request.mayBeAnswered && !request.readHere) {
            readLocally(request);
        }
    }
    _requests.clear();
    _contexts.clear();
    _state = State::Ended;
}

void XimSession::disconnect() {
    if (_state != State::Idle && _state != State::Ended) {
        send(xim::disconnect());
    }
    _requests.clear();
    _contexts.clear();
    _heldAnswers.clear();
    _state = State::Ended;
}

void XimSession::answersRead() {
    _answersUnread = false;
    Context* open = contextOfOpenBox();
    if (open != nullptr && open->returnHandedBackLate && _answers.empty()) {
        // The box read the Return handed back late, and stays open: the
        // keys typed after it were its own.
        open->returnHandedBackLate = false;
        open->sentSinceReturn.clear();
        releaseHeldAnswers();
    }
    pump();
}

void XimSession::releaseHeldAnswers() {
    for (Answer& held : _heldAnswers) {
        _answers.push_back(std::move(held));
        _answersUnread = true;
    }
    _heldAnswers.clear();
}

bool XimSession::hasWaitingKeys() const {
    return !_answers.empty() || !_heldAnswers.empty() ||
           std::any_of(_requests.begin(), _requests.end(), [this](const Request& request) {
               return isTyped(request.kind) && reachesOpenBox(request) && !request.readHere;
           });
}

std::vector<XimSession::Answer> XimSession::takeAnswers() {
    std::vector<Answer> answers;
    answers.swap(_answers);
    return answers;
}

} // namespace keel
