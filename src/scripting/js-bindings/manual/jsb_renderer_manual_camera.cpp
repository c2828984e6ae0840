// Camera, View and Light methods: vectors written into the caller's object,
// and the scene node's native mirror reached through the script node.

#include <string>
#include <vector>

#include "math/Vec3.h"
#include "renderer/scene/Camera.h"
#include "renderer/scene/Light.h"
#include "renderer/scene/NodeProxy.h"
#include "renderer/scene/View.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_renderer_manual_internal.hpp"

using keel::Vec3;
using keel::renderer::Camera;
using keel::renderer::Light;
using keel::renderer::NodeProxy;
using keel::renderer::View;

namespace {

// Stores "x", "y", "z" on the caller's object and returns that object.
void writeVec3(se::State& s, const Vec3& v) {
    // The caller has already checked that argument 0 is an object. The result is written into that
    // same object, so the script gets back the object it passed in.
    se::Object* out = s.args()[0].toObject();
    out->setProperty("x", se::Value(v.x));
    out->setProperty("y", se::Value(v.y));
    out->setProperty("z", se::Value(v.z));
    s.rval().setObject(out);
}

// The checks of a camera conversion: fixed lines, by wrapper.
struct CameraConversionLines {
    // The fields are filled in positional order by the brace initializers below: receiver, arg0 to
    // arg3, then count.
    int receiver;
    int arg0;
    int arg1;
    int arg2;
    int arg3;
    int count;
};

using CameraConversion = bool (Camera::*)(Vec3&, const Vec3&, int, int);

bool convertThroughCamera(se::State& s, const char* function, const CameraConversionLines& lines,
                          CameraConversion conversion) {
    // The checks run in a fixed order: receiver, count, then each argument in turn. The first
    // failure reports and stops.
    auto* camera = static_cast<Camera*>(jsb_renderer_manual_receiver(s, function, lines.receiver));
    if (camera == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 4, lines.count)) {
        return false;
    }
    const se::ValueArray& args = s.args();
    // The result goes into argument 0: anything but an object is refused.
    if (!args[0].isObject()) {
        jsb_renderer_manual_fail(lines.arg0, function, "Convert arg0 failed!");
        return false;
    }
    Vec3 position;
    int32_t width = 0;
    int32_t height = 0;
    // Argument 1 is the point to convert; arguments 2 and 3 are the width and height handed to the
    // camera.
    if (!seval_to_Vec3(args[1], &position)) {
        jsb_renderer_manual_fail(lines.arg1, function, "Convert arg1 failed!");
        return false;
    }
    if (!seval_to_int32(args[2], &width)) {
        jsb_renderer_manual_fail(lines.arg2, function, "Convert arg2 failed!");
        return false;
    }
    if (!seval_to_int32(args[3], &height)) {
        jsb_renderer_manual_fail(lines.arg3, function, "Convert arg3 failed!");
        return false;
    }
    // Without a node the camera writes nothing: the zeroed vector is stored.
    Vec3 out(0, 0, 0);
    (camera->*conversion)(out, position, width, height);
    // The bool the conversion returns is discarded, so the script call succeeds whenever all the
    // arguments converted.
    writeVec3(s, out);
    return true;
}

bool js_renderer_Camera_screenToWorld(se::State& s) {
    // Both directions go through a member pointer, so they share one set of checks and differ only
    // in their report positions.
    return convertThroughCamera(s, "js_renderer_Camera_screenToWorld", {85, 90, 93, 96, 99, 108},
                                &Camera::screenToWorld);
}

bool js_renderer_Camera_worldToScreen(se::State& s) {
    return convertThroughCamera(s, "js_renderer_Camera_worldToScreen", {116, 121, 124, 127, 130, 139},
                                &Camera::worldToScreen);
}

// The node proxy of a script node (its "_proxy"): null for a null or
// undefined "_proxy"; false after the message when there is none or it is
// not a node proxy.
bool nodeProxyOf(const se::Value& node, const char* function, int missingLine, int invalidLine, NodeProxy** proxy) {
    se::Value proxyValue;
    // A node that is not an object, or has no "_proxy" property, gives the missing-proxy message.
    if (!node.isObject() || !node.toObject()->getProperty("_proxy", &proxyValue)) {
        const std::string message = std::string(function) + " : Cannot find node proxy form Node";
        jsb_renderer_manual_fail(missingLine, function, message.c_str());
        return false;
    }
    // A null proxy from this conversion is returned as a success, and setNode then receives null.
    if (!seval_to_native_ptr(proxyValue, proxy)) {
        const std::string message = std::string(function) + " : Invalid Node Proxy";
        jsb_renderer_manual_fail(invalidLine, function, message.c_str());
        return false;
    }
    return true;
}

struct SetNodeLines {
    int receiver;
    int missing;
    int invalid;
    int count;
};

// Shared by Camera and Light; Native only needs a setNode method that takes a NodeProxy pointer.
template <typename Native>
bool setNodeOf(se::State& s, const char* function, const SetNodeLines& lines) {
    auto* native = static_cast<Native*>(jsb_renderer_manual_receiver(s, function, lines.receiver));
    if (native == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 1, lines.count)) {
        return false;
    }
    NodeProxy* proxy = nullptr;
    if (!nodeProxyOf(s.args()[0], function, lines.missing, lines.invalid, &proxy)) {
        return false;
    }
    native->setNode(proxy);
    return true;
}

bool js_renderer_Camera_setNode(se::State& s) {
    return setNodeOf<Camera>(s, "js_renderer_Camera_setNode", {300, 307, 310, 314});
}

bool js_renderer_Light_setNode(se::State& s) {
    return setNodeOf<Light>(s, "js_renderer_Light_setNode", {181, 188, 191, 195});
}

// The script node ("_owner") of the camera's node proxy; null when the
// camera has no node or the proxy's object has no owner object.
bool js_renderer_Camera_getNode(se::State& s) {
    auto* camera = static_cast<Camera*>(jsb_renderer_manual_receiver(s, "js_renderer_Camera_getNode", 322));
    if (camera == nullptr) {
        return false;
    }
    // Null is set before the lookup, so every successful path that finds no owner object returns
    // null.
    s.rval().setNull();
    se::Value proxy;
    // Turns the camera's node proxy pointer into its script value. A failed conversion is reported
    // as an argument error.
    if (!native_ptr_to_seval(camera->getNode(), &proxy)) {
        jsb_renderer_manual_fail(326, "js_renderer_Camera_getNode",
                                 "js_renderer_Camera_getNode : Error processing arguments");
        return false;
    }
    se::Value owner;
    // Only an object "_owner" replaces the null result; any other value leaves null in place.
    if (proxy.isObject() && proxy.toObject()->getProperty("_owner", &owner) && owner.isObject()) {
        s.rval() = owner;
    }
    return true;
}

bool js_renderer_Light_extractView(se::State& s) {
    const char* function = "js_renderer_Light_extractView";
    auto* light = static_cast<Light*>(jsb_renderer_manual_receiver(s, function, 157));
    // Exactly two arguments: the view and the list of stage names.
    if (light == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 2, 173)) {
        return false;
    }
    // Only a bound View: the class is checked, and there must be one.
    View* view = nullptr;
    if (!seval_to_native_ptr(s.args()[0], &view) || view == nullptr) {
        jsb_renderer_manual_fail(164, function, "Convert arg0 failed!");
        return false;
    }
    std::vector<std::string> stages;
    // Every element must convert to a string, or arg1 is reported.
    if (!seval_to_std_vector_string(s.args()[1], &stages)) {
        jsb_renderer_manual_fail(168, function, "Convert arg1 failed!");
        return false;
    }
    // The view is passed by reference; the check above guarantees it is not null.
    light->extractView(*view, stages);
    return true;
}

// `read` is a const View member that fills a Vec3, so getForward and getPosition share these
// checks.
bool viewVector(se::State& s, const char* function, int receiverLine, int arg0Line, int countLine,
                void (View::*read)(Vec3&) const) {
    auto* view = static_cast<View*>(jsb_renderer_manual_receiver(s, function, receiverLine));
    if (view == nullptr || !jsb_renderer_manual_count_is(s.args().size(), 1, countLine)) {
        return false;
    }
    // Only the type of argument 0 is checked; its x, y and z are overwritten.
    if (!s.args()[0].isObject()) {
        jsb_renderer_manual_fail(arg0Line, function, "Convert arg0 failed!");
        return false;
    }
    Vec3 out(0, 0, 0);
    (view->*read)(out);
    writeVec3(s, out);
    return true;
}

bool js_renderer_View_getForward(se::State& s) {
    return viewVector(s, "js_renderer_View_getForward", 203, 208, 217, &View::getForward);
}

bool js_renderer_View_getPosition(se::State& s) {
    return viewVector(s, "js_renderer_View_getPosition", 225, 230, 239, &View::getPosition);
}

} // namespace

// The end positions named here belong to the wrappers defined above in this file.
JSB_RENDERER_MANUAL_BIND(js_renderer_Camera_screenToWorld, 111)
JSB_RENDERER_MANUAL_BIND(js_renderer_Camera_worldToScreen, 142)
JSB_RENDERER_MANUAL_BIND(js_renderer_Light_extractView, 176)
JSB_RENDERER_MANUAL_BIND(js_renderer_Light_setNode, 198)
JSB_RENDERER_MANUAL_BIND(js_renderer_View_getForward, 220)
JSB_RENDERER_MANUAL_BIND(js_renderer_View_getPosition, 242)
JSB_RENDERER_MANUAL_BIND(js_renderer_Camera_setNode, 317)
JSB_RENDERER_MANUAL_BIND(js_renderer_Camera_getNode, 331)
