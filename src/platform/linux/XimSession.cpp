#include "platform/linux/XimSession.h"

#include <algorithm>

namespace keel {

namespace {

constexpr uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
// The encodings offered, as Xlib offers them: UTF-8 first, then the
// protocol's mandatory one (the box turns it into UTF-8).
const char* const kUtf8 = "UTF-8";
const char* const kCompoundText = "COMPOUND_TEXT";

uint32_t maskOf(uint8_t keyEventType) {
    return keyEventType == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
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
    send(xim::connect());
}

void XimSession::send(const xim::Packet& packet) {
    if (_state != State::Ended) {
        _send(packet);
    }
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
            send(xim::open(_setup.locale));
        }
        return;
    case xim::kAuthRequired:
    case xim::kAuthNext:
    case xim::kAuthNg:
        // keel offers no authentication.
        fail();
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
            send(xim::getImValues(_imid, {_queryInputStyleId}));
        } else {
            createContext(xim::kPreeditNothing | xim::kStatusNothing);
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
                createContext(wanted);
                return;
            }
        }
        fail();
        return;
    }
    case xim::kCreateIcReply:
        if (_state != State::CreatingContext || message.imid != _imid) {
            return;
        }
        _icid = message.icid;
        _state = State::Ready;
        if (_setup.focused) {
            send(xim::setIcFocus(_imid, _icid, true));
        }
        return;
    case xim::kSetEventMask:
        // Input-context 0: the server's mask for every context of its
        // input method, which may come before the context exists.
        if (message.imid == _imid && (message.icid == 0 || (isReady() && message.icid == _icid))) {
            _forwardMask = message.forwardMask;
            _syncMask = message.syncMask;
        }
        return;
    case xim::kError:
        if (!isReady()) {
            // Any step of the handshake refused, the input context's
            // creation included: no context.
            fail();
        } else if (!_requests.empty() && _requests.front().sent) {
            // The request that waits was refused. A key sent synchronously
            // goes to the locale's input method; one sent without waiting
            // was taken, and only the request after it was refused.
            Request& head = _requests.front();
            if (head.kind == Request::Kind::Key && head.synchronous && !head.answered) {
                readLocally(head);
            }
            completeHead();
        }
        return;
    default:
        break;
    }
    if (!isReady() || message.imid != _imid || message.icid != _icid) {
        return;
    }
    switch (message.opcode) {
    case xim::kSync:
        send(xim::syncReply(_imid, _icid));
        return;
    case xim::kSyncReply:
    case xim::kGetIcValuesReply:
        if (!_requests.empty() && _requests.front().sent && _requests.front().kind == Request::Kind::Key) {
            completeHead();
        }
        return;
    case xim::kTriggerNotifyReply:
        if (!_requests.empty() && _requests.front().sent && _requests.front().kind != Request::Kind::Key) {
            // On: the server takes keys (it may say which with its event
            // mask); off: none.
            if (_requests.front().kind == Request::Kind::TriggerOff) {
                _forwardMask = 0;
            } else if (_forwardMask == 0) {
                _forwardMask = kKeyEvents;
            }
            completeHead();
        }
        return;
    case xim::kCommit: {
        Answer committed;
        committed.text = message.text;
        committed.compoundText = !_utf8;
        committed.keysym = message.keysym;
        answer(std::move(committed), (message.flag & xim::kSynchronous) != 0);
        return;
    }
    case xim::kForwardEvent: {
        Answer handedBack;
        handedBack.isKey = true;
        handedBack.key = message.key;
        // A made-up key is no key: answered, but nothing to read.
        const bool valid = isValidKey(message.key);
        if (!valid) {
            handedBack.isKey = false;
        }
        answer(std::move(handedBack), (message.flag & xim::kSynchronous) != 0);
        return;
    }
    default:
        return;
    }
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
    send(xim::encodingNegotiation(_imid, {kUtf8, kCompoundText}));
}

void XimSession::createContext(uint32_t style) {
    _state = State::CreatingContext;
    send(xim::createIc(_imid, {{_inputStyleId, style},
                               {_clientWindowId, _setup.clientWindow},
                               {_focusWindowId, _setup.clientWindow}}));
}

void XimSession::fail() {
    _state = State::Failed;
    _requests.clear();
}

bool XimSession::isValidKey(const xcb_key_press_event_t& key) const {
    const uint8_t type = key.response_type & 0x7F;
    return (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && key.event == _setup.clientWindow &&
           key.detail >= _setup.minKeycode && key.detail <= _setup.maxKeycode;
}

bool XimSession::takesKey(uint8_t type) const {
    return (_forwardMask & maskOf(type)) != 0;
}

void XimSession::submitKey(const xcb_key_press_event_t& key, uint32_t keysym) {
    Request request;
    request.key = key;
    request.keysym = keysym;
    request.box = _box;
    _requests.push_back(request);
    pump();
}

void XimSession::setFocused(bool focused) {
    if (focused == _setup.focused) {
        return;
    }
    _setup.focused = focused;
    if (focused) {
        ++_box;
    }
    if (!isReady()) {
        return;
    }
    // A box that closes before the server heard it open is none to it. One
    // that closes is always told: what the server composed there must end
    // with it, even when the next box opens before it heard.
    if (!focused && !_requests.empty() && !_requests.back().sent && _requests.back().kind == Request::Kind::Focus) {
        _requests.pop_back();
        return;
    }
    Request request;
    request.kind = focused ? Request::Kind::Focus : Request::Kind::Unfocus;
    _requests.push_back(request);
    pump();
}

void XimSession::classify(Request& request) const {
    if ((request.key.response_type & 0x7F) != XCB_KEY_PRESS) {
        return;
    }
    // Taking keys, the server is on: its off-keys turn it off; else its
    // on-keys turn it on.
    const bool on = takesKey(XCB_KEY_PRESS);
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
    while (isReady() && !_requests.empty()) {
        Request& head = _requests.front();
        if (head.sent) {
            return;
        }
        if (head.kind == Request::Kind::Focus || head.kind == Request::Kind::Unfocus) {
            send(xim::setIcFocus(_imid, _icid, head.kind == Request::Kind::Focus));
            _requests.pop_front();
            continue;
        }
        // A key of a box that closed before its turn came goes nowhere.
        if (head.box != _box || !_setup.focused) {
            _requests.pop_front();
            continue;
        }
        classify(head);
        if (head.kind == Request::Kind::TriggerOn || head.kind == Request::Kind::TriggerOff) {
            send(xim::triggerNotify(_imid, _icid, head.kind == Request::Kind::TriggerOff, head.triggerIndex,
                                    kKeyEvents));
            head.sent = true;
            return;
        }
        if (!takesKey(head.key.response_type & 0x7F)) {
            readLocally(head);
            _requests.pop_front();
            continue;
        }
        // Synchronous when the server asks for it, as Xlib forwards; else
        // a sync request after the key ends its answers all the same.
        // (A server that names no filterEvents gets the protocol's own sync
        // request.)
        head.synchronous = (_syncMask & maskOf(head.key.response_type & 0x7F)) != 0;
        send(xim::forwardEvent(_imid, _icid, head.key, head.synchronous ? xim::kSynchronous : 0));
        if (!head.synchronous) {
            send(_hasFilterEvents ? xim::getIcValues(_imid, _icid, {_filterEventsId}) : xim::sync(_imid, _icid));
        }
        head.sent = true;
        return;
    }
}

void XimSession::completeHead() {
    _requests.pop_front();
    pump();
}

void XimSession::answer(Answer answer, bool synchronous) {
    // While a key waits, what comes is its answer, for its box; else it is
    // the server's own, for the open box.
    bool forOpenBox = _setup.focused;
    if (!_requests.empty() && _requests.front().sent) {
        Request& head = _requests.front();
        head.answered = true;
        forOpenBox = forOpenBox && head.box == _box;
    }
    if (forOpenBox && (answer.isKey || !answer.text.empty() || answer.keysym != 0)) {
        _answers.push_back(std::move(answer));
    }
    if (synchronous) {
        send(xim::syncReply(_imid, _icid));
    }
}

void XimSession::readLocally(const Request& request) {
    if (request.box != _box || !_setup.focused) {
        return;
    }
    Answer local;
    local.isKey = true;
    local.key = request.key;
    _answers.push_back(local);
}

void XimSession::end() {
    if (isReady()) {
        for (const Request& request : _requests) {
            if (request.kind != Request::Kind::Focus && request.kind != Request::Kind::Unfocus && !request.answered) {
                readLocally(request);
            }
        }
    }
    _requests.clear();
    _state = State::Ended;
}

void XimSession::disconnect() {
    if (_state != State::Idle && _state != State::Ended) {
        send(xim::disconnect());
    }
    _requests.clear();
    _state = State::Ended;
}

std::vector<XimSession::Answer> XimSession::takeAnswers() {
    std::vector<Answer> answers;
    answers.swap(_answers);
    return answers;
}

} // namespace keel
