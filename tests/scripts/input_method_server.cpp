// A small input method's server for the window tests, on the server side of
// libxcb-imdkit: it serves NAME until it is ended, answering every key it
// is sent as MODE says.
//
//   commit            commits "S<keycode>" for each key press
//   commit-long       commits 4000 characters, "L<keycode>" then dots, for
//                     each key press (a packet that travels in a property)
//   handback          hands every key back as it came
//   handback-time0    hands every key back with X time 0, as keys a server
//                     makes up itself
//   handback-keycode0 hands every key press back with key code 0
//   handback-busy     hands every key back, taking 300 ms over each key
//                     press, answering nothing meanwhile
//   handback-out-of-turn
//                     hands the first key back (its press and release);
//                     from the second key press on it answers nothing,
//                     neither the keys nor the requests after them, but
//                     for the fourth key press, which it hands back at
//                     once, out of turn (said as "handed back press N out
//                     of turn")
//   trigger           as commit, once Control+space (its trigger key, which
//                     the client watches for) turned it on
//   composing         holds the text of each key press, as a composition,
//                     until the next key press of its context or until the
//                     context loses focus, then commits it (after the reply
//                     to the request after the key)
//   composing-sync    commits "S<keycode>" for the first key press at once;
//                     holds each later one's as a composition (no answer)
//                     that a space commits, taking 300 ms over the space
//                     (answering nothing meanwhile) and answering with the
//                     synchronous flag from then on, as a Hangul or Chinese
//                     engine of an IMdkit server does
//   composing-late-return
//                     holds the text of each key press but a space and a
//                     Return as a composition of its context, which a space
//                     or a Return commits, handing that key back; a Return's
//                     commit and key come 300 ms after it came (after the
//                     reply to the request after it), as ibus-x11 answers
//                     keys once its Hangul engine did; a context that loses
//                     focus commits its composition
//   slow              commits "S<keycode>" for each key press 300 ms after
//                     it came (after the reply to the request after it)
//   busy              as commit, but takes 700 ms over each key press,
//                     answering nothing meanwhile: a busy server that
//                     answers one key after another
//   busy-hang         as busy, but hangs at the third key press, as hang
//                     does at the second
//   late-contexts     as commit, but takes 3.5 s over making each input
//                     context, answering nothing meanwhile (said as "makes
//                     context N late" when it starts)
//   refuses-once      as commit, but refuses to make the first input
//                     context asked for (an XIM_ERROR that names the input
//                     method, as a back end that cannot be reached then;
//                     said as "refused a context")
//   hang              commits "S<keycode>" for the first key press; at the
//                     second it hangs: it runs on, and answers nothing more
//   talking           hangs at the first key press, as hang does, but
//                     commits "t" to that key's context every second on its
//                     own
//   refuse-locale     serves only the locale xx_XX, which no client has
//   waits             as commit, and hands each key release back, both with
//                     the synchronous flag, as IMdkit's servers (gcin)
//                     answer; until the client's XIM_SYNC_REPLY comes it
//                     takes no key: one that comes meanwhile is lost (said
//                     as "lost key N"), as gcin loses it
//
// ",sync" after the mode has the client send keys synchronously, as
// uim-xim asks; without it they come asynchronously, as fcitx asks.
// ",slow-start" after it has the server answer nothing for 2 s once a
// client asked for its locales, as a server busy starting. ",relocked"
// after a handback mode has it hand keys back with NumLock (Mod2 on the
// test's X server) and the second keyboard group turned, as a server that
// makes the key anew from its own idea of them.
//
// Ended (SIGTERM), it closes its input method, which leaves the server
// list, before its windows go.
//
// It says on stderr, as "input method server NAME MODE: ...", when a
// client asks for its locales, when a client's input context is created
// (with their count) or loses focus, when it is turned on, each key press
// it answered or holds, and when it hangs.

#include "input_method_server.h"

#include <xcb-imdkit/encoding.h>
#include <xcb-imdkit/imdkit.h>
#include <xcb/xcb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The space bar and the Return key of the X server's keyboard.
constexpr xcb_keycode_t kSpaceKeycode = 65;
constexpr xcb_keycode_t kReturnKeycode = 36;

std::string s_mode;
// "input method server NAME MODE", as its lines begin.
std::string s_title;
// composing and composing-sync: each context's text not yet committed.
std::map<xcb_im_input_context_t*, std::string> s_compositions;
// slow and composing-late-return: the commits to make, in order, each
// with the key it hands back after its text, if any.
struct LateCommit {
    Clock::time_point at;
    xcb_im_input_context_t* context;
    std::string text;
    bool handsBack = false;
    xcb_key_press_event_t key{};
};
std::vector<LateCommit> s_lateCommits;
int s_pressesSeen = 0;
int s_contextsCreated = 0;
bool s_hung = false;
// talking: the context it commits to on its own, and when it commits next.
xcb_im_input_context_t* s_talkingTo = nullptr;
Clock::time_point s_nextTalk;
// waits: an answer of the server's waits for the client's reply.
bool s_waitingForReply = false;
// late-contexts: the contexts asked for; refuses-once: whether it refused.
int s_contextsAsked = 0;
bool s_refused = false;
// handback-out-of-turn: the context its keys come for, once it stalled at
// the second key press.
xcb_im_input_context_t* s_stalledContext = nullptr;
// ",relocked": the state bits turned in each key handed back.
uint16_t s_relocked = 0;
volatile sig_atomic_t s_ending = 0;

void onTerm(int /*signal*/) { s_ending = 1; }

void quiet(const char* /*format*/, ...) {}

void commit(xcb_im_t* im, xcb_im_input_context_t* context, const std::string& text) {
    xcb_im_commit_string(im, context, XCB_XIM_LOOKUP_CHARS, text.c_str(), static_cast<uint32_t>(text.size()), 0);
}

void commitComposition(xcb_im_t* im, xcb_im_input_context_t* context) {
    const auto composition = s_compositions.find(context);
    if (composition != s_compositions.end()) {
        fprintf(stderr, "%s: committed %s\n", s_title.c_str(), composition->second.c_str());
        commit(im, context, composition->second);
        s_compositions.erase(composition);
    }
}

void commitWhatIsDue(xcb_im_t* im) {
    while (!s_lateCommits.empty() && s_lateCommits.front().at <= Clock::now()) {
        LateCommit& due = s_lateCommits.front();
        if (!due.text.empty()) {
            commit(im, due.context, due.text);
        }
        if (due.handsBack) {
            fprintf(stderr, "%s: answered press %d late\n", s_title.c_str(), due.key.detail);
            xcb_im_forward_event(im, due.context, &due.key);
        }
        s_lateCommits.erase(s_lateCommits.begin());
    }
    if (s_talkingTo != nullptr && s_nextTalk <= Clock::now()) {
        commit(im, s_talkingTo, "t");
        s_nextTalk += std::chrono::seconds(1);
    }
}

// A context that goes takes what was held for it along.
void forget(xcb_im_input_context_t* context) {
    s_compositions.erase(context);
    for (auto late = s_lateCommits.begin(); late != s_lateCommits.end();) {
        late = late->context == context ? s_lateCommits.erase(late) : late + 1;
    }
}

void answerKey(xcb_im_t* im, xcb_im_input_context_t* context, xcb_key_press_event_t key) {
    const bool press = (key.response_type & 0x7F) == XCB_KEY_PRESS;
    if (s_mode == "handback-out-of-turn" && press && ++s_pressesSeen == 2) {
        fprintf(stderr, "%s: stalls at press %d\n", s_title.c_str(), key.detail);
        s_stalledContext = context;
        return;
    }
    if (s_mode.compare(0, 8, "handback") == 0) {
        if (press) {
            fprintf(stderr, "%s: answered press %d\n", s_title.c_str(), key.detail);
        }
        if (s_mode == "handback-busy" && press) {
            usleep(300 * 1000);
        }
        if (s_mode == "handback-time0") {
            key.time = 0;
        } else if (s_mode == "handback-keycode0" && press) {
            key.detail = 0;
        }
        key.state ^= s_relocked;
        xcb_im_forward_event(im, context, &key);
        return;
    }
    if (s_mode == "waits") {
        if (s_waitingForReply) {
            fprintf(stderr, "%s: lost key %d\n", s_title.c_str(), key.detail);
            return;
        }
        s_waitingForReply = true;
        if (!press) {
            xcb_im_forward_event(im, context, &key);
            return;
        }
    }
    // The other modes commit for key presses alone.
    if (!press) {
        return;
    }
    const std::string text = "S" + std::to_string(key.detail);
    if ((s_mode == "hang" && ++s_pressesSeen == 2) || (s_mode == "busy-hang" && ++s_pressesSeen == 3) ||
        s_mode == "talking") {
        fprintf(stderr, "%s: hangs\n", s_title.c_str());
        s_hung = true;
        if (s_mode == "talking") {
            s_talkingTo = context;
            s_nextTalk = Clock::now() + std::chrono::seconds(1);
        }
        return;
    }
    if (s_mode == "composing-sync" && ++s_pressesSeen > 1) {
        if (key.detail != kSpaceKeycode) {
            fprintf(stderr, "%s: holds %s\n", s_title.c_str(), text.c_str());
            s_compositions[context] += text;
            return;
        }
        usleep(300 * 1000);
        xcb_im_set_use_sync_mode(im, true);
        commitComposition(im, context);
        return;
    }
    if (s_mode == "composing-late-return") {
        if (key.detail == kReturnKeycode) {
            const std::string held = s_compositions[context];
            s_compositions.erase(context);
            s_lateCommits.push_back({Clock::now() + std::chrono::milliseconds(300), context, held, true, key});
        } else if (key.detail == kSpaceKeycode) {
            commitComposition(im, context);
            xcb_im_forward_event(im, context, &key);
        } else {
            fprintf(stderr, "%s: holds %s\n", s_title.c_str(), text.c_str());
            s_compositions[context] += text;
        }
        return;
    }
    if (s_mode == "composing") {
        commitComposition(im, context);
        fprintf(stderr, "%s: holds %s\n", s_title.c_str(), text.c_str());
        s_compositions[context] = text;
        return;
    }
    if (s_mode == "busy" || s_mode == "busy-hang") {
        usleep(700 * 1000);
    }
    fprintf(stderr, "%s: answered press %d\n", s_title.c_str(), key.detail);
    if (s_mode == "slow") {
        s_lateCommits.push_back({Clock::now() + std::chrono::milliseconds(300), context, text});
    } else if (s_mode == "commit-long") {
        std::string longText = "L" + std::to_string(key.detail);
        longText.resize(4000, '.');
        commit(im, context, longText);
    } else {
        commit(im, context, text);
    }
}

void onMessage(xcb_im_t* im, xcb_im_client_t* /*client*/, xcb_im_input_context_t* context,
               const xcb_im_packet_header_fr_t* header, void* /*frame*/, void* argument, void* /*user*/) {
    if (header->major_opcode == XCB_XIM_CREATE_IC) {
        fprintf(stderr, "%s: context created (%d)\n", s_title.c_str(), ++s_contextsCreated);
    } else if (header->major_opcode == XCB_XIM_UNSET_IC_FOCUS) {
        fprintf(stderr, "%s: context unfocused\n", s_title.c_str());
        commitComposition(im, context);
    } else if (header->major_opcode == XCB_XIM_DESTROY_IC) {
        forget(context);
    } else if (header->major_opcode == XCB_XIM_TRIGGER_NOTIFY) {
        fprintf(stderr, "%s: turned on\n", s_title.c_str());
    } else if (header->major_opcode == XCB_XIM_FORWARD_EVENT) {
        answerKey(im, context, *static_cast<xcb_key_press_event_t*>(argument));
    }
}

// The opcode of the packet a client's message to the server carries, and
// its bytes (a long packet's property is left for the library); -1 for
// none.
int packetOf(xcb_connection_t* connection, const xcb_client_message_event_t& message, xcb_atom_t protocol,
             std::vector<uint8_t>* bytes) {
    if (message.type != protocol) {
        return -1;
    }
    if (message.format == 8) {
        bytes->assign(message.data.data8, message.data.data8 + 20);
        return bytes->front();
    }
    xcb_get_property_reply_t* value = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, message.window, message.data.data32[1], XCB_GET_PROPERTY_TYPE_ANY,
                         0, message.data.data32[0] / 4 + 1),
        nullptr);
    if (value == nullptr) {
        return -1;
    }
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(value));
    bytes->assign(data, data + xcb_get_property_value_length(value));
    free(value);
    return bytes->empty() ? -1 : bytes->front();
}

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// handback-out-of-turn, stalled: takes the client's messages before the
// library does, which would reply to them, and hands the fourth key press
// back. A key comes in a property (this library's transport), little endian
// as the client asked. True when the message is taken.
bool takeStalledMessage(xcb_im_t* im, xcb_connection_t* connection, const xcb_client_message_event_t& message,
                        xcb_atom_t protocol) {
    if (s_stalledContext == nullptr || message.type != protocol) {
        return false;
    }
    std::vector<uint8_t> packet;
    if (packetOf(connection, message, protocol, &packet) >= 0 && message.format == 32) {
        xcb_delete_property(connection, message.window, message.data.data32[1]);
    }
    if (packet.size() < 44 || packet[0] != XCB_XIM_FORWARD_EVENT || (packet[12] & 0x7F) != XCB_KEY_PRESS ||
        ++s_pressesSeen != 4) {
        return true;
    }
    xcb_key_press_event_t key{};
    key.response_type = packet[12];
    key.detail = packet[13];
    key.time = u32At(packet, 16);
    key.root = u32At(packet, 20);
    key.event = u32At(packet, 24);
    key.child = u32At(packet, 28);
    key.root_x = static_cast<int16_t>(packet[32] | (packet[33] << 8));
    key.root_y = static_cast<int16_t>(packet[34] | (packet[35] << 8));
    key.event_x = static_cast<int16_t>(packet[36] | (packet[37] << 8));
    key.event_y = static_cast<int16_t>(packet[38] | (packet[39] << 8));
    key.state = static_cast<uint16_t>(packet[40] | (packet[41] << 8));
    key.same_screen = packet[42];
    key.state ^= s_relocked;
    fprintf(stderr, "%s: handed back press %d out of turn\n", s_title.c_str(), key.detail);
    xcb_im_forward_event(im, s_stalledContext, &key);
    return true;
}

// late-contexts and refuses-once: acts on a client's XIM_CREATE_IC before
// the library does. True when the packet is taken (the library never sees
// it).
bool takeContextRequest(xcb_connection_t* connection, const xcb_client_message_event_t& message,
                        xcb_atom_t protocol, xcb_window_t clientWindow) {
    std::vector<uint8_t> packet;
    const bool refusing = s_mode == "refuses-once" && !s_refused;
    if ((s_mode != "late-contexts" && !refusing) ||
        packetOf(connection, message, protocol, &packet) != XCB_XIM_CREATE_IC || packet.size() < 6) {
        return false;
    }
    if (!refusing) {
        fprintf(stderr, "%s: makes context %d late\n", s_title.c_str(), ++s_contextsAsked);
        usleep(3500 * 1000);
        return false;
    }
    s_refused = true;
    fprintf(stderr, "%s: refused a context\n", s_title.c_str());
    if (message.format == 32) {
        xcb_delete_property(connection, message.window, message.data.data32[1]);
    }
    // XIM_ERROR: the input method's id (the packet's, little endian as the
    // client asked), no context, BadAlloc.
    xcb_client_message_event_t error{};
    error.response_type = XCB_CLIENT_MESSAGE;
    error.format = 8;
    error.window = clientWindow;
    error.type = protocol;
    const uint8_t bytes[16] = {XCB_XIM_ERROR, 0, 3, 0, packet[4], packet[5], 0, 0, 1, 0, 1, 0, 0, 0, 0, 0};
    std::copy(bytes, bytes + 16, error.data.data8);
    xcb_send_event(connection, 0, clientWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&error));
    return true;
}

} // namespace

int serveInputMethod(const std::string& name, const std::string& mode) {
    const size_t comma = mode.find(',');
    s_mode = mode.substr(0, comma);
    const std::string option = comma != std::string::npos ? mode.substr(comma + 1) : "";
    const bool synchronous = option == "sync";
    if (option == "relocked") {
        s_relocked = XCB_MOD_MASK_2 | 0x2000;
    }
    s_title = "input method server " + name + " " + mode;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        fprintf(stderr, "input method server: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
    uint32_t styleList[] = {XCB_IM_PreeditNothing | XCB_IM_StatusNothing, XCB_IM_PreeditNone | XCB_IM_StatusNone};
    xcb_im_styles_t styles = {2, styleList};
    char compoundText[] = "COMPOUND_TEXT";
    xcb_im_encoding_t encodingList[] = {compoundText};
    xcb_im_encodings_t encodings = {1, encodingList};
    xcb_im_trigger_keys_t none = {0, nullptr};
    xcb_im_ximtriggerkey_fr_t controlSpace = {0x20, XCB_MOD_MASK_CONTROL, XCB_MOD_MASK_CONTROL};
    xcb_im_trigger_keys_t onKeys = {1, &controlSpace};
    xcb_compound_text_init();
    const char* locales = s_mode == "refuse-locale" ? "xx_XX" : XCB_IM_ALL_LOCALES;
    xcb_im_t* im = xcb_im_create(connection, screenNumber, window, name.c_str(), locales, &styles,
                                 s_mode == "trigger" ? &onKeys : &none, &none, &encodings,
                                 XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE, onMessage, nullptr);
    xcb_im_set_log_handler(im, quiet);
    xcb_im_set_use_sync_mode(im, synchronous || s_mode == "waits");
    xcb_im_set_use_sync_event(im, synchronous);
    if (!xcb_im_open_im(im)) {
        fprintf(stderr, "input method server: cannot serve %s\n", name.c_str());
        return 1;
    }
    xcb_intern_atom_reply_t* localesAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 7, "LOCALES"), nullptr);
    const xcb_atom_t localesTarget = localesAtom != nullptr ? localesAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(localesAtom);
    // The library takes the client's XIM_SYNC_REPLY itself and tells
    // nothing of it: waits looks for its packet among the X events.
    xcb_intern_atom_reply_t* protocolAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_XIM_PROTOCOL"), nullptr);
    const xcb_atom_t protocol = protocolAtom != nullptr ? protocolAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(protocolAtom);
    xcb_intern_atom_reply_t* connectAtom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, 13, "_XIM_XCONNECT"), nullptr);
    const xcb_atom_t xconnect = connectAtom != nullptr ? connectAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(connectAtom);
    // The window the last client that connected is answered on.
    xcb_window_t clientWindow = 0;
    struct sigaction term = {};
    term.sa_handler = onTerm;
    sigaction(SIGTERM, &term, nullptr);
    xcb_flush(connection);
    for (;;) {
        pollfd readable = {xcb_get_file_descriptor(connection), POLLIN, 0};
        poll(&readable, s_hung ? 0 : 1, s_lateCommits.empty() ? 200 : 20);
        if (s_ending != 0) {
            xcb_im_close_im(im);
            xcb_flush(connection);
            return 0;
        }
        while (xcb_generic_event_t* event = s_hung ? nullptr : xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7F) == XCB_SELECTION_REQUEST &&
                reinterpret_cast<xcb_selection_request_event_t*>(event)->target == localesTarget) {
                fprintf(stderr, "%s: asked for locales\n", s_title.c_str());
                if (option == "slow-start") {
                    usleep(2000 * 1000);
                }
            }
            if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (message->type == protocol && message->format == 8 &&
                    message->data.data8[0] == XCB_XIM_SYNC_REPLY) {
                    s_waitingForReply = false;
                }
                if (message->type == xconnect && message->format == 32) {
                    clientWindow = message->data.data32[0];
                }
                if (takeContextRequest(connection, *message, protocol, clientWindow) ||
                    takeStalledMessage(im, connection, *message, protocol)) {
                    free(event);
                    continue;
                }
            }
            xcb_im_filter_event(im, event);
            free(event);
        }
        commitWhatIsDue(im);
        xcb_flush(connection);
        if (xcb_connection_has_error(connection) != 0) {
            return 0;
        }
    }
}
