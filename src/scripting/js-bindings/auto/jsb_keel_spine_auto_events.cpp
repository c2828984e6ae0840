// "Color", a live view on a colour inside a skeleton, slot or attachment,
// and the animation events: "Event" and its definition, "EventData".

#define JSB_SOURCE_FILE JSB_KEEL_SPINE_AUTO_SOURCE

#include "scripting/js-bindings/auto/jsb_keel_spine_auto_common.hpp"

#include "editor-support/spine/Color.h"
#include "editor-support/spine/Event.h"
#include "editor-support/spine/EventData.h"

using spine::Color;
using spine::Event;
using spine::EventData;

namespace {

// A channel read and written in place; the colour's owner keeps it.
template <float Color::*Channel>
bool getChannel(se::State& s, const jsb::BindingSite& site) {
    // The native object behind the script `this`. A null pointer is reported through the site as
    // an invalid native, and the getter fails without reading.
    auto* color = static_cast<Color*>(s.nativeThisObject());
    if (color == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // Reads the chosen field through the member pointer. The conversion's success is the getter's
    // result.
    return float_to_seval(color->*Channel, &s.rval());
}

// One instantiation per channel member, so r, g, b and a each get their own getter and setter with
// no runtime switch on the channel.
template <float Color::*Channel>
bool setChannel(se::State& s, const jsb::BindingSite& site) {
    // The same null check as the getter, made before the argument is looked at.
    auto* color = static_cast<Color*>(s.nativeThisObject());
    if (color == nullptr) {
        jsb::detail::reportInvalidNative(site);
        return false;
    }
    // Only passed on when the conversion succeeds, so the initial 0 never reaches the colour.
    float value = 0;
    // The setter's single argument is the new value. A value that does not convert to float fails
    // the call.
    if (!seval_to_float(s.args()[0], &value)) {
        // Reported as the setter's name followed by " : Error processing new value". The channel
        // keeps its old value.
        se::internal::reportPrecondition(site.file, site.line, site.name, "%s : Error processing new value", site.name);
        return false;
    }
    // Written straight into the owner's colour with no range check here, so a value of 1.5 is
    // stored as 1.5.
    color->*Channel = value;
    return true;
}

// For one channel, expands a getter and a setter, each carrying a site with its own function name
// and the line of the expansion. Each is then wrapped with the property-binding macro whose result
// _SE names in the table below.
#define JSB_SPINE_COLOR_CHANNEL(channel)                                                                       \
    bool js_keel_spine_Color_get_##channel(se::State& s) {                                                     \
        const jsb::BindingSite site{"js_keel_spine_Color_get_" #channel, JSB_SOURCE_FILE, __LINE__};           \
        return getChannel<&Color::channel>(s, site);                                                           \
    }                                                                                                          \
    SE_BIND_PROP_GET_AT(js_keel_spine_Color_get_##channel, JSB_SOURCE_FILE, __LINE__)                         \
    bool js_keel_spine_Color_set_##channel(se::State& s) {                                                     \
        const jsb::BindingSite site{"js_keel_spine_Color_set_" #channel, JSB_SOURCE_FILE, __LINE__};           \
        return setChannel<&Color::channel>(s, site);                                                           \
    }                                                                                                          \
    SE_BIND_PROP_SET_AT(js_keel_spine_Color_set_##channel, JSB_SOURCE_FILE, __LINE__)

// One expansion per field of the colour. The #undef keeps the macro out of the rest of the file.
JSB_SPINE_COLOR_CHANNEL(r)
JSB_SPINE_COLOR_CHANNEL(g)
JSB_SPINE_COLOR_CHANNEL(b)
JSB_SPINE_COLOR_CHANNEL(a)
#undef JSB_SPINE_COLOR_CHANNEL

// The colour itself, so calls chain on the same script object.
Color* clampColor(Color* self) { return &self->clamp(); }

// Bound through clampColor because the runtime's clamp returns a reference. clampColor hands back
// that reference's address, which is the object the script called on.
SE_BIND_METHOD_FN(js_keel_spine_Color_clamp, clampColor)

SE_BIND_METHOD(js_keel_spine_EventData_getAudioPath, EventData, getAudioPath)
SE_BIND_METHOD(js_keel_spine_EventData_getIntValue, EventData, getIntValue)
SE_BIND_METHOD(js_keel_spine_EventData_getStringValue, EventData, getStringValue)
SE_BIND_METHOD(js_keel_spine_EventData_getFloatValue, EventData, getFloatValue)
SE_BIND_METHOD(js_keel_spine_EventData_getName, EventData, getName)
SE_BIND_METHOD(js_keel_spine_EventData_setFloatValue, EventData, setFloatValue)
SE_BIND_METHOD(js_keel_spine_EventData_setIntValue, EventData, setIntValue)
SE_BIND_METHOD(js_keel_spine_EventData_getVolume, EventData, getVolume)
SE_BIND_METHOD(js_keel_spine_EventData_setBalance, EventData, setBalance)
SE_BIND_METHOD(js_keel_spine_EventData_setVolume, EventData, setVolume)
SE_BIND_METHOD(js_keel_spine_EventData_setStringValue, EventData, setStringValue)
SE_BIND_METHOD(js_keel_spine_EventData_getBalance, EventData, getBalance)
SE_BIND_METHOD(js_keel_spine_EventData_setAudioPath, EventData, setAudioPath)

SE_BIND_METHOD(js_keel_spine_Event_getFloatValue, Event, getFloatValue)
SE_BIND_METHOD(js_keel_spine_Event_getIntValue, Event, getIntValue)
SE_BIND_METHOD(js_keel_spine_Event_getStringValue, Event, getStringValue)
SE_BIND_METHOD(js_keel_spine_Event_getTime, Event, getTime)
SE_BIND_METHOD(js_keel_spine_Event_getBalance, Event, getBalance)
SE_BIND_METHOD(js_keel_spine_Event_setFloatValue, Event, setFloatValue)
SE_BIND_METHOD(js_keel_spine_Event_setIntValue, Event, setIntValue)
SE_BIND_METHOD(js_keel_spine_Event_getVolume, Event, getVolume)
SE_BIND_METHOD(js_keel_spine_Event_setBalance, Event, setBalance)
SE_BIND_METHOD(js_keel_spine_Event_getData, Event, getData)
SE_BIND_METHOD(js_keel_spine_Event_setStringValue, Event, setStringValue)
SE_BIND_METHOD(js_keel_spine_Event_setVolume, Event, setVolume)

} // namespace

// Color is the only class in this file with properties. Each channel is a script field whose
// getter and setter are the pairs made above. There is no finalizer, since the colour's owner
// keeps it.
bool js_register_keel_spine_Color(se::Object* ns) {
    // clamp is the one method. The channels are read and written as properties, not through
    // methods.
    return jsb_spine_register<Color>(ns,
                                     {"Color",
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      {
                                          {"r", _SE(js_keel_spine_Color_get_r), _SE(js_keel_spine_Color_set_r)},
                                          {"g", _SE(js_keel_spine_Color_get_g), _SE(js_keel_spine_Color_set_g)},
                                          {"b", _SE(js_keel_spine_Color_get_b), _SE(js_keel_spine_Color_set_b)},
                                          {"a", _SE(js_keel_spine_Color_get_a), _SE(js_keel_spine_Color_set_a)},
                                      },
                                      {
                                          {"clamp", _SE(js_keel_spine_Color_clamp)},
                                      }},
                                     &jsb_spine_Color_class, &jsb_spine_Color_proto);
}

// EventData and Event each stand without a script parent, so neither depends on the other's
// registration order.
bool js_register_keel_spine_EventData(se::Object* ns) {
    // Every entry forwards to the runtime member of the same name, and none is checked here.
    return jsb_spine_register<EventData>(ns,
                                  {"EventData",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getAudioPath", _SE(js_keel_spine_EventData_getAudioPath)},
         {"getIntValue", _SE(js_keel_spine_EventData_getIntValue)},
         {"getStringValue", _SE(js_keel_spine_EventData_getStringValue)},
         {"getFloatValue", _SE(js_keel_spine_EventData_getFloatValue)},
         {"getName", _SE(js_keel_spine_EventData_getName)},
         {"setFloatValue", _SE(js_keel_spine_EventData_setFloatValue)},
         {"setIntValue", _SE(js_keel_spine_EventData_setIntValue)},
         {"getVolume", _SE(js_keel_spine_EventData_getVolume)},
         {"setBalance", _SE(js_keel_spine_EventData_setBalance)},
         {"setVolume", _SE(js_keel_spine_EventData_setVolume)},
         {"setStringValue", _SE(js_keel_spine_EventData_setStringValue)},
         {"getBalance", _SE(js_keel_spine_EventData_getBalance)},
         {"setAudioPath", _SE(js_keel_spine_EventData_setAudioPath)},
                                   }},
                                  &jsb_spine_EventData_class, &jsb_spine_EventData_proto);
}

// Event has no script parent of its own. getData is the bound route from an event to its
// EventData.
bool js_register_keel_spine_Event(se::Object* ns) {
    // getTime has no setter in this table, so scripts can read an event's time but not change it.
    return jsb_spine_register<Event>(ns,
                                  {"Event",
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   {},
                                   {
         {"getFloatValue", _SE(js_keel_spine_Event_getFloatValue)},
         {"getIntValue", _SE(js_keel_spine_Event_getIntValue)},
         {"getStringValue", _SE(js_keel_spine_Event_getStringValue)},
         {"getTime", _SE(js_keel_spine_Event_getTime)},
         {"getBalance", _SE(js_keel_spine_Event_getBalance)},
         {"setFloatValue", _SE(js_keel_spine_Event_setFloatValue)},
         {"setIntValue", _SE(js_keel_spine_Event_setIntValue)},
         {"getVolume", _SE(js_keel_spine_Event_getVolume)},
         {"setBalance", _SE(js_keel_spine_Event_setBalance)},
         {"getData", _SE(js_keel_spine_Event_getData)},
         {"setStringValue", _SE(js_keel_spine_Event_setStringValue)},
         {"setVolume", _SE(js_keel_spine_Event_setVolume)},
                                   }},
                                  &jsb_spine_Event_class, &jsb_spine_Event_proto);
}
