// Exposes the native Light to scripts as the class "Light". Most members are forwarded one to one
// by SE_BIND_METHOD wrappers. Four go through the small free functions above, which shape the
// result (colour, spot uniform, world matrix) or insist on a device argument.
// js_register_renderer_Light then defines every wrapper on the class by name, with no parent
// prototype. The finalizer is the release kind, so the script object holds one reference to the
// light rather than owning it outright.
#define JSB_SOURCE_FILE JSB_RENDERER_AUTO_SOURCE
// "Light": colour, range, spot cone and shadow settings of a scene light.

#include "renderer/gfx/DeviceGraphics.h"
#include "renderer/gfx/Texture.h"
#include "renderer/scene/Light.h"
#include "scripting/js-bindings/auto/jsb_renderer_auto_common.hpp"

using keel::renderer::DeviceGraphics;
using keel::renderer::Light;

namespace {

// {r, g, b}
se::Value lightColor(const Light* light) {
    // Left default-constructed and filled in place by Color3F_to_seval; whatever that converter
    // leaves in it is what the scripts receive.
    se::Value value;
    const keel::Vec3& color = light->getColor();
    Color3F_to_seval(color.x, color.y, color.z, &value);
    return value;
}

// [cos(angle / 2), exponent]: the uniform holds two numbers.
se::Value spotAngleUniform(const Light* light) {
    // Only indexes 0 and 1 are read, so the uniform must hold at least two floats.
    const float* uniform = light->getSpotAngleUniform();
    // The handle holds the new two-element array while both elements are set, and the returned
    // value then refers to it.
    se::HandleObject array(se::Object::createArrayObject(2));
    array->setArrayElement(0, se::Value(uniform[0]));
    array->setArrayElement(1, se::Value(uniform[1]));
    return se::Value(array);
}

// The node's world matrix; null for a light without a node.
se::Value worldMatrix(const Light* light) {
    se::Value value;
    // The || short-circuits, so getWorldMatrix is asked for only when a node exists. A failed
    // matrix conversion also ends in null rather than in a partly filled value.
    if (light->getNode() == nullptr || !Mat4_to_seval(light->getWorldMatrix(), &value)) {
        value.setNull();
    }
    return value;
}

// A shadow-casting light makes its shadow map on the device: it needs one.
void updateLight(Light* light, jsb::Required<DeviceGraphics> device) {
    // Because the device is declared Required, the binding itself refuses a missing device, so
    // device.ptr reaches update unwrapped.
    light->update(device.ptr);
}

// Each line makes a wrapper named js_renderer_Light_<suffix> that calls the Light member of the
// same name. The _FN lines instead call the free functions above, with the light as their first
// argument. The suffix must match the name used in the registration list, because JSB_LIGHT_METHOD
// rebuilds the wrapper name from it.
SE_BIND_METHOD(js_renderer_Light_getRange, Light, getRange)
SE_BIND_METHOD(js_renderer_Light_setShadowFrustumSize, Light, setShadowFrustumSize)
SE_BIND_METHOD(js_renderer_Light_setShadowResolution, Light, setShadowResolution)
SE_BIND_METHOD(js_renderer_Light_getFrustumEdgeFalloff, Light, getFrustumEdgeFalloff)
SE_BIND_METHOD(js_renderer_Light_setSpotExp, Light, setSpotExp)
SE_BIND_METHOD(js_renderer_Light_setShadowType, Light, setShadowType)
SE_BIND_METHOD(js_renderer_Light_setType, Light, setType)
SE_BIND_METHOD(js_renderer_Light_getViewProjMatrix, Light, getViewProjMatrix)
SE_BIND_METHOD(js_renderer_Light_getPositionUniform, Light, getPositionUniform)
SE_BIND_METHOD(js_renderer_Light_getShadowBias, Light, getShadowBias)
SE_BIND_METHOD(js_renderer_Light_getShadowDarkness, Light, getShadowDarkness)
SE_BIND_METHOD(js_renderer_Light_getSpotAngle, Light, getSpotAngle)
SE_BIND_METHOD(js_renderer_Light_getDirectionUniform, Light, getDirectionUniform)
SE_BIND_METHOD(js_renderer_Light_getSpotExp, Light, getSpotExp)
SE_BIND_METHOD(js_renderer_Light_setShadowDepthScale, Light, setShadowDepthScale)
SE_BIND_METHOD(js_renderer_Light_getViewPorjMatrix, Light, getViewPorjMatrix)
SE_BIND_METHOD_FN(js_renderer_Light_getSpotAngleUniform, spotAngleUniform)
SE_BIND_METHOD(js_renderer_Light_getType, Light, getType)
SE_BIND_METHOD(js_renderer_Light_getColorUniform, Light, getColorUniform)
SE_BIND_METHOD(js_renderer_Light_getIntensity, Light, getIntensity)
SE_BIND_METHOD(js_renderer_Light_getShadowMaxDepth, Light, getShadowMaxDepth)
SE_BIND_METHOD_FN(js_renderer_Light_getWorldMatrix, worldMatrix)
SE_BIND_METHOD(js_renderer_Light_getShadowMap, Light, getShadowMap)
SE_BIND_METHOD_FN(js_renderer_Light_getColor, lightColor)
SE_BIND_METHOD(js_renderer_Light_setIntensity, Light, setIntensity)
SE_BIND_METHOD(js_renderer_Light_getShadowMinDepth, Light, getShadowMinDepth)
SE_BIND_METHOD(js_renderer_Light_setShadowMinDepth, Light, setShadowMinDepth)
SE_BIND_METHOD_FN(js_renderer_Light_update, updateLight)
SE_BIND_METHOD(js_renderer_Light_setShadowDarkness, Light, setShadowDarkness)
SE_BIND_METHOD(js_renderer_Light_setWorldMatrix, Light, setWorldMatrix)
SE_BIND_METHOD(js_renderer_Light_setSpotAngle, Light, setSpotAngle)
SE_BIND_METHOD(js_renderer_Light_setRange, Light, setRange)
SE_BIND_METHOD(js_renderer_Light_setColor, Light, setColor)
SE_BIND_METHOD(js_renderer_Light_setShadowMaxDepth, Light, setShadowMaxDepth)
SE_BIND_METHOD(js_renderer_Light_setFrustumEdgeFalloff, Light, setFrustumEdgeFalloff)
SE_BIND_METHOD(js_renderer_Light_getShadowResolution, Light, getShadowResolution)
SE_BIND_METHOD(js_renderer_Light_getShadowDepthScale, Light, getShadowDepthScale)
SE_BIND_METHOD(js_renderer_Light_getShadowType, Light, getShadowType)
SE_BIND_METHOD(js_renderer_Light_setShadowBias, Light, setShadowBias)
JSB_RENDERER_RELEASE_FINALIZER(js_keel_renderer_Light_finalize, Light)
JSB_RENDERER_CONSTRUCTOR(js_renderer_Light_constructor, Light, jsb_keel_renderer_Light_class,
                         js_keel_renderer_Light_finalize)

} // namespace

// #name becomes the script-visible name, and the same token is pasted after js_renderer_Light_ to
// find the wrapper, so a rename must change both places. The trailing semicolon is part of the
// macro, so uses take none.
#define JSB_LIGHT_METHOD(name) cls->defineFunction(#name, _SE(js_renderer_Light_##name));

// nullptr is the parent prototype, so Light extends nothing. The class and prototype objects are
// stored in the two globals passed by address, and the result of jsb_register_class is returned as
// is.
bool js_register_renderer_Light(se::Object* ns) {
    return jsb_register_class<Light>(
        "Light", ns, nullptr, _SE(js_renderer_Light_constructor), _SE(js_keel_renderer_Light_finalize),
        &jsb_keel_renderer_Light_class, &jsb_keel_renderer_Light_proto, [](se::Class* cls) {
            // getSpotAngleUniform, getWorldMatrix, getColor and update in this list reach the free
            // functions, not Light members directly.
            JSB_LIGHT_METHOD(getRange)
            JSB_LIGHT_METHOD(setShadowFrustumSize)
            JSB_LIGHT_METHOD(setShadowResolution)
            JSB_LIGHT_METHOD(getFrustumEdgeFalloff)
            JSB_LIGHT_METHOD(setSpotExp)
            JSB_LIGHT_METHOD(setShadowType)
            JSB_LIGHT_METHOD(setType)
            JSB_LIGHT_METHOD(getViewProjMatrix)
            JSB_LIGHT_METHOD(getPositionUniform)
            JSB_LIGHT_METHOD(getShadowBias)
            JSB_LIGHT_METHOD(getShadowDarkness)
            JSB_LIGHT_METHOD(getSpotAngle)
            JSB_LIGHT_METHOD(getDirectionUniform)
            JSB_LIGHT_METHOD(getSpotExp)
            JSB_LIGHT_METHOD(setShadowDepthScale)
            JSB_LIGHT_METHOD(getViewPorjMatrix)
            JSB_LIGHT_METHOD(getSpotAngleUniform)
            JSB_LIGHT_METHOD(getType)
            JSB_LIGHT_METHOD(getColorUniform)
            JSB_LIGHT_METHOD(getIntensity)
            JSB_LIGHT_METHOD(getShadowMaxDepth)
            JSB_LIGHT_METHOD(getWorldMatrix)
            JSB_LIGHT_METHOD(getShadowMap)
            JSB_LIGHT_METHOD(getColor)
            JSB_LIGHT_METHOD(setIntensity)
            JSB_LIGHT_METHOD(getShadowMinDepth)
            JSB_LIGHT_METHOD(setShadowMinDepth)
            JSB_LIGHT_METHOD(update)
            JSB_LIGHT_METHOD(setShadowDarkness)
            JSB_LIGHT_METHOD(setWorldMatrix)
            JSB_LIGHT_METHOD(setSpotAngle)
            JSB_LIGHT_METHOD(setRange)
            JSB_LIGHT_METHOD(setColor)
            JSB_LIGHT_METHOD(setShadowMaxDepth)
            JSB_LIGHT_METHOD(setFrustumEdgeFalloff)
            JSB_LIGHT_METHOD(getShadowResolution)
            JSB_LIGHT_METHOD(getShadowDepthScale)
            JSB_LIGHT_METHOD(getShadowType)
            JSB_LIGHT_METHOD(setShadowBias)
        });
}
