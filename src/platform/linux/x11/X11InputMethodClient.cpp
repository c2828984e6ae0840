/*
 * Speaks to an input method's server over a second xcb connection of its own, which a detached
 * thread opens so that the main thread never waits on the display. Each process() call first takes
 * that connection once the thread has finished, then reads its events and moves a staged handshake
 * on: Waiting, AskingLocales, AskingTransport, Connecting, then Talking, where packets go to and
 * from an XimSession. Keys submitted before the session is ready are held, tagged with the box
 * they were typed into, and are either passed to the session once it is ready or handed back as
 * local answers once patience runs out. Whatever the session or the held keys yield collects in
 * _answers until takeAnswers empties it. setFocused numbers the boxes, and keys or answers of an
 * earlier box are dropped.
 */
#include "platform/linux/x11/X11InputMethodClient.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x11/X11ServerWait.h"

namespace keel {

namespace {

// Long packets go in properties of these names, in turn, each appended to
// what the server has not read yet of its property, as Xlib writes them:
// a busy server may have many unread, and none may be lost.
constexpr int kDataProperties = 21;
// The answer to a selection conversion (locales, transports) is short.
constexpr uint32_t kLongestSelectionAnswer = 16384;

// Replies are freed with free().
template <typename Reply>
struct ReplyPtr {
    // Owns a reply xcb allocated; it is null when the request failed, and free(nullptr) does
    // nothing.
    explicit ReplyPtr(Reply* reply) : reply(reply) {}
    ~ReplyPtr() { free(reply); }
    ReplyPtr(const ReplyPtr&) = delete;
    ReplyPtr& operator=(const ReplyPtr&) = delete;
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
    Reply* reply;
};

} // namespace

// The connection being made on its thread, shared with it: a client that
// ends first leaves the connection to the thread to close.
struct X11InputMethodClient::Opening {
    // Guards the three fields below, which the thread and the client both touch: done is set once
    // the thread holds a connection, and abandoned once the client has ended without taking it.
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
    int screen = 0;
};

X11InputMethodClient::X11InputMethodClient(std::string server, std::vector<std::string> locales,
                                           xcb_window_t clientWindow, uint16_t numLockModifier)
    : _server(std::move(server)), _locales(std::move(locales)), _clientWindow(clientWindow),
      _opening(std::make_shared<Opening>()), _numLockModifier(numLockModifier) {
    // A display grabbed or stopped answers no new connection: the main
    // thread never waits for it.
    try {
        // The lambda keeps its own shared_ptr, so Opening outlives a client that is destroyed
        // while the connect is still running.
        std::thread([opening = _opening] {
            int screen = 0;
            // xcb_connect always returns a connection object, even on failure; takeConnection
            // checks it with xcb_connection_has_error.
            xcb_connection_t* connection = xcb_connect(nullptr, &screen);
            std::lock_guard<std::mutex> lock(opening->mutex);
            // No client will ever take this connection, so the thread closes it itself.
            if (opening->abandoned) {
                xcb_disconnect(connection);
                return;
            }
            opening->connection = connection;
            opening->screen = screen;
            opening->done = true;
        }).detach();
    } catch (const std::exception&) {
        // No thread: the keys stay with the locale's input method.
        _opening.reset();
    }
}

// The disconnect packet is flushed before the connection closes, so that it actually leaves.
X11InputMethodClient::~X11InputMethodClient() {
    if (_session != nullptr && _connection != nullptr) {
        X11ServerWait waiting;
        _session->disconnect();
        xcb_flush(_connection);
    }
    closeConnection();
    // _opening is still set only if takeConnection never took the connection: if the thread has
    // finished, its connection is closed here; otherwise the thread is told to close it.
    if (_opening != nullptr) {
        std::lock_guard<std::mutex> lock(_opening->mutex);
        if (_opening->done) {
            xcb_disconnect(_opening->connection);
        } else {
            _opening->abandoned = true;
        }
    }
}

// Drops the session before disconnecting and undoes the registration takeConnection made. Since
// _opening is already gone by then, process() does nothing more afterwards.
void X11InputMethodClient::closeConnection() {
    if (_connection == nullptr) {
        return;
    }
    _session.reset();
    X11ServerWait::removeCuttableConnection(xcb_get_file_descriptor(_connection));
    xcb_disconnect(_connection);
    _connection = nullptr;
    _stage = Stage::NoConnection;
}

int X11InputMethodClient::connectionFd() const {
    return _connection != nullptr ? xcb_get_file_descriptor(_connection) : -1;
}

// Called from each process() until the thread is done; resetting _opening makes it run only once,
// whether or not the connection proves usable.
void X11InputMethodClient::takeConnection() {
    xcb_connection_t* connection = nullptr;
    int screen = 0;
    {
        std::lock_guard<std::mutex> lock(_opening->mutex);
        if (!_opening->done) {
            return;
        }
        connection = _opening->connection;
        screen = _opening->screen;
    }
    _opening.reset();
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    X11ServerWait waiting;
    _connection = connection;
    X11ServerWait::addCuttableConnection(xcb_get_file_descriptor(connection));
    const xcb_setup_t* setup = xcb_get_setup(connection);
    _minKeycode = setup->min_keycode;
    _maxKeycode = setup->max_keycode;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    // Steps to the screen xcb_connect reported; for screen 1, one step from the first root.
    for (int i = 0; i < screen && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    // The reported screen number lies beyond the screens the setup lists.
    if (screens.rem == 0) {
        closeConnection();
        return;
    }
    _root = screens.data->root;
    internAtoms();
    // A server that starts says so in the root window's server list.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The event mask is per connection, so this touches no other client's interest in the root
    // window.
    xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
    lookForServer();
}

// All requests go out before any reply is read, costing one round trip instead of one per name.
// Index order matters: 0 is the server's selection, 1 to 6 the protocol atoms, and 7 onwards the
// data properties. A failed intern gives XCB_ATOM_NONE.
void X11InputMethodClient::internAtoms() {
    std::vector<std::string> names = {"@server=" + _server, "XIM_SERVERS", "LOCALES", "TRANSPORT",
                                      "_XIM_XCONNECT", "_XIM_PROTOCOL", "_XIM_MOREDATA"};
    for (int i = 0; i < kDataProperties; ++i) {
        names.push_back("_KEEL_XIM_DATA" + std::to_string(i));
    }
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const std::string& name : names) {
        cookies.push_back(xcb_intern_atom(_connection, 0, static_cast<uint16_t>(name.size()), name.c_str()));
    }
    std::vector<xcb_atom_t> atoms;
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(_connection, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    _atoms.selection = atoms[0];
    _atoms.servers = atoms[1];
    _atoms.locales = atoms[2];
    _atoms.transport = atoms[3];
    _atoms.xconnect = atoms[4];
    _atoms.protocol = atoms[5];
    _atoms.moreData = atoms[6];
    _atoms.data.assign(atoms.begin() + 7, atoms.end());
}

void X11InputMethodClient::lookForServer() {
    // The stage is Waiting first, so when nobody owns the selection the client stays Waiting, and
    // the next XIM_SERVERS change looks again.
    _stage = Stage::Waiting;
    _stageSince = Clock::now();
    const xcb_get_selection_owner_cookie_t asked = xcb_get_selection_owner(_connection, _atoms.selection);
    ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(_connection, asked, nullptr));
    if (!owner || owner->owner == XCB_WINDOW_NONE) {
        return;
    }
    _serverWindow = owner->owner;
    // Events or errors about the server's windows that came before this request are ignored by
    // isServerWindow.
    _serverFoundAt = asked.sequence;
    _patience.attemptStarted(Clock::now());
    // Its destruction tells that the server went; a window already gone
    // answers with an error that tells the same.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(_connection, _serverWindow, XCB_CW_EVENT_MASK, &mask);
    // A 1×1 input-only window on the root is our end: it receives the selection answers and the
    // server's messages.
    _commWindow = xcb_generate_id(_connection);
    xcb_create_window(_connection, 0, _commWindow, _root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_convert_selection(_connection, _commWindow, _atoms.selection, _atoms.locales, _atoms.locales,
                          XCB_CURRENT_TIME);
    _stage = Stage::AskingLocales;
}

// Leaves the stage at Waiting without looking again: serverWent and checkPatience look at once,
// while a refused server is tried again only after the server list changes. The session's last
// answers are collected before it is dropped, and held keys become local answers.
void X11InputMethodClient::leaveServer() {
    if (_session != nullptr) {
        _session->end();
        collectAnswers();
        _session.reset();
    }
    releaseHeldKeys();
    if (_commWindow != 0) {
        xcb_destroy_window(_connection, _commWindow);
        _commWindow = 0;
    }
    _serverWindow = 0;
    _serverCommWindow = 0;
    _transport = XimTransport();
    _stage = Stage::Waiting;
    _stageSince = Clock::now();
}

void X11InputMethodClient::serverWent() {
    leaveServer();
    // Another may have taken its name already; else the server list's
    // next change tells of one.
    lookForServer();
}

void X11InputMethodClient::refuseServer() {
    leaveServer();
}

// Example: with _serverFoundAt 10, sequence 8 gives -2 and is earlier. After a wrap, 2 minus
// 0xFFFFFFF0 gives 18 and counts as later.
bool X11InputMethodClient::isServerWindow(xcb_window_t window, uint32_t sequence) const {
    // Sequence numbers wrap: earlier is less by under half their range.
    const bool earlier = static_cast<int32_t>(sequence - _serverFoundAt) < 0;
    return window != 0 && !earlier && (window == _serverWindow || window == _serverCommWindow);
}

// The order matters: take the connection, drain events (a handler may close the connection, hence
// the check in the loop), check for errors and patience, then settle held keys and flush whatever
// the handlers queued.
void X11InputMethodClient::process() {
    if (_opening != nullptr) {
        takeConnection();
    }
    if (_connection == nullptr) {
        return;
    }
    X11ServerWait waiting;
    while (xcb_generic_event_t* event = xcb_poll_for_event(_connection)) {
        handleEvent(event);
        free(event);
        if (_connection == nullptr) {
            return;
        }
    }
    if (xcb_connection_has_error(_connection) != 0) {
        // The display went: the window hears of it on its own connection.
        leaveServer();
        closeConnection();
        return;
    }
    const Clock::time_point now = Clock::now();
    checkPatience(now);
    // Held keys go to a ready session. Once keys are no longer held (the handshake is over or
    // patience has run out), they go back to be read locally. Otherwise they keep waiting.
    if (!_heldKeys.empty() && isReady()) {
        passHeldKeys();
    } else if (!holdsKeys(now)) {
        releaseHeldKeys();
    }
    xcb_flush(_connection);
}

// During the asking stages, time counts from the stage's start; while Talking, it counts from when
// the session went silent, and only while silentSince holds a time. A stall starts a fresh
// attempt.
void X11InputMethodClient::checkPatience(Clock::time_point now) {
    const bool asking = _stage == Stage::AskingLocales || _stage == Stage::AskingTransport || _stage == Stage::Connecting;
    std::optional<Clock::time_point> since;
    if (asking) {
        since = _stageSince;
    } else if (_stage == Stage::Talking && _session != nullptr) {
        since = _session->silentSince();
    }
    if (since && _patience.hasStalled(*since, now)) {
        // The server may be stopped, lost in the handshake or stuck on a
        // key: a fresh attempt, with more patience for a slow one (keys
        // no longer wait for it).
        _patience.gaveUp();
        leaveServer();
        lookForServer();
    }
}

bool X11InputMethodClient::isHandshaking() const {
    return _stage == Stage::AskingLocales || _stage == Stage::AskingTransport || _stage == Stage::Connecting ||
           (_stage == Stage::Talking && _session != nullptr && _session->isConnecting());
}

// Keys wait only during the handshake, and only while _patience allows it.
bool X11InputMethodClient::holdsKeys(Clock::time_point now) const {
    return isHandshaking() && _patience.keysWait(false, now);
}

// A ready session takes keys while _patience's keysWait(true) allows; before that, a key is taken
// only if it would be held.
bool X11InputMethodClient::takesKeys(Clock::time_point now) const {
    return isReady() ? _patience.keysWait(true, now) : holdsKeys(now);
}

// Both callers check isReady first. Keys of an earlier box, or typed while unfocused, are dropped
// here.
void X11InputMethodClient::passHeldKeys() {
    std::vector<HeldKey> held;
    held.swap(_heldKeys);
    for (const HeldKey& key : held) {
        if (key.box == _box && _focused) {
            _session->submitKey(key.key, key.keysym);
        }
    }
    collectAnswers();
}

// Keys of the current, focused box become isKey answers, which X11InputMethod::readAnswers passes
// to the locale's input method. All other held keys are dropped.
void X11InputMethodClient::releaseHeldKeys() {
    for (const HeldKey& key : _heldKeys) {
        if (key.box == _box && _focused) {
            Answer local;
            local.isKey = true;
            local.key = key.key;
            _answers.push_back(local);
        }
    }
    _heldKeys.clear();
}

void X11InputMethodClient::handleEvent(const void* rawEvent) {
    const auto* event = static_cast<const xcb_generic_event_t*>(rawEvent);
    // Bit 0x80 marks an event sent with SendEvent; type 0 is an error.
    const uint8_t type = event->response_type & 0x7F;
    const bool sent = (event->response_type & 0x80) != 0;
    switch (type) {
    case 0: {
        // An error about a server window: it was gone before we watched it.
        const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
        if (error->error_code == XCB_WINDOW && isServerWindow(error->resource_id, error->full_sequence)) {
            serverWent();
        }
        return;
    }
    case XCB_DESTROY_NOTIFY: {
        // Only the X server's own word: another program may claim one.
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (!sent && isServerWindow(destroyed->window, event->full_sequence)) {
            serverWent();
        }
        return;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto* changed = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (changed->window != _root || changed->atom != _atoms.servers) {
            return;
        }
        // While Waiting, any change may mean our server has started. Otherwise, the selection
        // owner is checked; if it changed, even to none, the client leaves and looks again.
        if (_stage == Stage::Waiting) {
            lookForServer();
            return;
        }
        // Another window may serve the name now.
        ReplyPtr<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            _connection, xcb_get_selection_owner(_connection, _atoms.selection), nullptr));
        if (owner && owner->owner != _serverWindow) {
            leaveServer();
            lookForServer();
        }
        return;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto* notified = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        // Only answers to conversions this client asked for on its own window count.
        if (notified->requestor == _commWindow && _commWindow != 0 && notified->selection == _atoms.selection) {
            selectionArrived(notified->target, notified->property);
        }
        return;
    }
    case XCB_CLIENT_MESSAGE: {
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message->window != _commWindow || _commWindow == 0) {
            return;
        }
        // The connect answer counts only while Connecting; packets count only while Talking.
        if (message->type == _atoms.xconnect && message->format == 32 && _stage == Stage::Connecting) {
            connected(message->data.data32);
        } else if (_stage != Stage::Talking) {
            return;
        } else if (message->format == 8 && (message->type == _atoms.protocol || message->type == _atoms.moreData)) {
            if (std::optional<xim::Packet> packet =
                    _transport.addPart(message->data.data8, message->type == _atoms.moreData)) {
                packetArrived(packet->data(), packet->size());
            }
        } else if (message->format == 32 && message->type == _atoms.protocol) {
            propertyPacketArrived(message->data.data32[0], message->data.data32[1]);
        }
        return;
    }
    default:
        return;
    }
}

// An answer to a target not asked in the current stage, such as a stale one, is ignored. The read
// deletes the property, and the length is counted in 32-bit units, hence the /4.
void X11InputMethodClient::selectionArrived(xcb_atom_t target, xcb_atom_t property) {
    const bool askingLocales = _stage == Stage::AskingLocales && target == _atoms.locales;
    const bool askingTransport = _stage == Stage::AskingTransport && target == _atoms.transport;
    if (!askingLocales && !askingTransport) {
        return;
    }
    std::string answer;
    if (property != XCB_ATOM_NONE) {
        ReplyPtr<xcb_get_property_reply_t> value(xcb_get_property_reply(
            _connection,
            xcb_get_property(_connection, 1, _commWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             kLongestSelectionAnswer / 4),
            nullptr));
        if (value && value->format == 8) {
            answer.assign(static_cast<const char*>(xcb_get_property_value(value.reply)),
                          static_cast<size_t>(xcb_get_property_value_length(value.reply)));
            // Some servers write the string's terminating NUL too.
            answer.resize(std::min(answer.size(), answer.find('\0')));
        }
    }
    if (askingLocales) {
        // Opened in a locale it does not serve, a server would serve none.
        const std::optional<std::string> locale = xim::chooseLocale(_locales, answer);
        if (!locale) {
            refuseServer();
            return;
        }
        _locale = *locale;
        xcb_convert_selection(_connection, _commWindow, _atoms.selection, _atoms.transport, _atoms.transport,
                              XCB_CURRENT_TIME);
        _stage = Stage::AskingTransport;
        return;
    }
    if (!xim::offersXTransport(answer)) {
        refuseServer();
        return;
    }
    // The message goes to the server's own window, carrying our window; the reply arrives on
    // _commWindow as a format-32 XIM_XCONNECT.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = _serverWindow;
    message.type = _atoms.xconnect;
    // Transport version 0.0; the server answers with the one it speaks.
    message.data.data32[0] = _commWindow;
    xcb_send_event(_connection, 0, _serverWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    _stage = Stage::Connecting;
}

// data[0] is the server's window for talking. A zero there leaves the stage at Connecting, until
// patience gives up.
void X11InputMethodClient::connected(const uint32_t* data) {
    _serverCommWindow = data[0];
    if (_serverCommWindow == 0) {
        return;
    }
    // The server's main window is already watched since lookForServer.
    if (_serverCommWindow != _serverWindow) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(_connection, _serverCommWindow, XCB_CW_EVENT_MASK, &mask);
    }
    _transport.setVersion(data[1], data[2], data[3]);
    XimSession::Setup setup;
    setup.locale = _locale;
    setup.clientWindow = _clientWindow;
    setup.minKeycode = _minKeycode;
    setup.maxKeycode = _maxKeycode;
    setup.numLockModifier = _numLockModifier;
    setup.focused = _focused;
    // start() may send packets through sendPacket, which needs _serverCommWindow to be set above.
    _session = std::make_unique<XimSession>(setup, [this](const xim::Packet& packet) { sendPacket(packet); });
    _stage = Stage::Talking;
    _session->start();
}

// A failed session refuses the server, so it is not tried again until the server list changes. An
// ended one is looked for again at once.
void X11InputMethodClient::packetArrived(const uint8_t* data, size_t size) {
    _session->receive(data, size);
    if (_session->hasFailed()) {
        refuseServer();
        return;
    }
    if (_session->hasEnded()) {
        // The server said it goes.
        serverWent();
        return;
    }
    if (_session->isReady() && !_session->silentSince()) {
        _patience.answeredAll();
    }
    collectAnswers();
}

void X11InputMethodClient::propertyPacketArrived(uint32_t claimed, xcb_atom_t property) {
    ReplyPtr<xcb_get_property_reply_t> value(xcb_get_property_reply(
        _connection,
        xcb_get_property(_connection, 1, _commWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         XimTransport::kLargestPacket / 4),
        nullptr));
    if (!value || value->format != 8) {
        return;
    }
    // X deletes the property only when nothing is left unread, so here it is deleted by hand.
    if (value->bytes_after > 0) {
        // Larger than any packet: nothing of it is read, and it goes.
        xcb_delete_property(_connection, _commWindow, property);
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(value.reply));
    const auto size = static_cast<size_t>(xcb_get_property_value_length(value.reply));
    const std::optional<XimTransport::PropertyPacket> packet = XimTransport::fromProperty(claimed, bytes, size);
    if (!packet) {
        return;
    }
    // The read deleted the property. PREPEND puts the rest before anything the server may have
    // appended since, which keeps the packets in order.
    if (packet->used < size) {
        // The server appended another packet before this one was read: it
        // stays for its own message.
        xcb_change_property(_connection, XCB_PROP_MODE_PREPEND, _commWindow, property, value->type, 8,
                            static_cast<uint32_t>(size - packet->used), bytes + packet->used);
    }
    packetArrived(packet->packet.data(), packet->packet.size());
}

// Copies kPartBytes bytes into the message, so callers pass at least that much (hence words[5]
// below).
void X11InputMethodClient::sendClientMessage(xcb_atom_t type, uint8_t format, const uint8_t* data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = format;
    message.window = _serverCommWindow;
    message.type = type;
    memcpy(message.data.data8, data, XimTransport::kPartBytes);
    xcb_send_event(_connection, 0, _serverCommWindow, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&message));
}

// Packets are dropped while there is no connection or server window. Split packets carry moreData
// on every part but the last: three parts go as moreData, moreData, protocol.
void X11InputMethodClient::sendPacket(const xim::Packet& packet) {
    if (_connection == nullptr || _serverCommWindow == 0) {
        return;
    }
    switch (_transport.carrierFor(packet.size())) {
    case XimTransport::Carrier::OneMessage:
    case XimTransport::Carrier::Parts: {
        const std::vector<XimTransport::Part> parts = XimTransport::split(packet);
        for (size_t i = 0; i < parts.size(); ++i) {
            sendClientMessage(i + 1 < parts.size() ? _atoms.moreData : _atoms.protocol, 8, parts[i].data());
        }
        return;
    }
    case XimTransport::Carrier::Property: {
        // The property names rotate over kDataProperties, and each write appends, so a packet the
        // server has not read yet is never overwritten.
        const xcb_atom_t property = _atoms.data[_nextDataAtom];
        _nextDataAtom = (_nextDataAtom + 1) % _atoms.data.size();
        xcb_change_property(_connection, XCB_PROP_MODE_APPEND, _serverCommWindow, property, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(packet.size()), packet.data());
        uint32_t words[5] = {static_cast<uint32_t>(packet.size()), property, 0, 0, 0};
        sendClientMessage(_atoms.protocol, 32, reinterpret_cast<const uint8_t*>(words));
        return;
    }
    }
}

bool X11InputMethodClient::isReady() const {
    return _session != nullptr && _session->isReady();
}

// Returns false when the caller must read the key locally. A key held before the session is ready
// is tagged with the current box.
bool X11InputMethodClient::submitKey(const xcb_key_press_event_t& key, uint32_t keysym) {
    // One reading of the clock decides: a key is either the server's or
    // read locally, never neither.
    if (!takesKeys(Clock::now())) {
        return false;
    }
    if (!isReady()) {
        _heldKeys.push_back({key, keysym, _box});
        return true;
    }
    X11ServerWait waiting;
    // Held keys were typed earlier, so they go to the session first, keeping the order.
    if (!_heldKeys.empty()) {
        passHeldKeys();
    }
    _session->submitKey(key, keysym);
    collectAnswers();
    xcb_flush(_connection);
    return true;
}

void X11InputMethodClient::readWaitingKeys() {
    if (!_focused) {
        return;
    }
    // Those held for the handshake were typed before those in the session.
    releaseHeldKeys();
    if (_session != nullptr) {
        _session->readWaitingKeys();
        collectAnswers();
    }
}

void X11InputMethodClient::setFocused(bool focused) {
    // Each unfocused-to-focused change opens a new box number, so keys held for an earlier box no
    // longer match.
    if (focused && !_focused) {
        ++_box;
    }
    // What the box that closed got is not the next box's.
    if (focused != _focused) {
        _answers.clear();
    }
    _focused = focused;
    if (_session == nullptr) {
        return;
    }
    X11ServerWait waiting;
    _session->setFocused(focused);
    collectAnswers();
    xcb_flush(_connection);
}

void X11InputMethodClient::collectAnswers() {
    if (_session == nullptr) {
        return;
    }
    std::vector<Answer> answers = _session->takeAnswers();
    _answers.insert(_answers.end(), std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
}

void X11InputMethodClient::answersRead() {
    // Tells the session only once every collected answer has been taken.
    if (_session == nullptr || _connection == nullptr || !_answers.empty()) {
        return;
    }
    X11ServerWait waiting;
    _session->answersRead();
    collectAnswers();
    xcb_flush(_connection);
}

bool X11InputMethodClient::hasWaitingKeys() const {
    if (!_focused) {
        return false;
    }
    // Held keys of an earlier box do not count.
    const bool held =
        std::any_of(_heldKeys.begin(), _heldKeys.end(), [this](const HeldKey& key) { return key.box == _box; });
    return held || !_answers.empty() || (_session != nullptr && _session->hasWaitingKeys());
}

std::vector<X11InputMethodClient::Answer> X11InputMethodClient::takeAnswers() {
    std::vector<Answer> answers;
    // Swapping leaves _answers empty for the answers that follow.
    answers.swap(_answers);
    return answers;
}

} // namespace keel
