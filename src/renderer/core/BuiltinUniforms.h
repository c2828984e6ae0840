/*
 * Holds the hashes of the uniform names the renderer sets itself, so lookups compare numbers
 * instead of strings. The hashes come from std::hash<std::string> during static initialisation.
 * Its values are only fixed within one program run, so these match only hashes computed the same
 * way in the same process.
 */
#pragma once

// The names of the uniforms the renderer sets itself, each used through its
// hash, computed once.

#include <cstddef>
#include <string>

namespace keel {
namespace renderer {
namespace uniforms {

// Builds a temporary std::string from name on each call.
inline size_t hashOf(const char* name) { return std::hash<std::string>{}(name); }

inline const size_t kMatWorld = hashOf("kl_matWorld");
inline const size_t kMatWorldIT = hashOf("kl_matWorldIT");
inline const size_t kMatView = hashOf("kl_matView");
inline const size_t kMatViewInv = hashOf("kl_matViewInv");
inline const size_t kMatProj = hashOf("kl_matProj");
inline const size_t kMatViewProj = hashOf("kl_matViewProj");
inline const size_t kCameraPos = hashOf("kl_cameraPos");
inline const size_t kTime = hashOf("kl_time");
inline const size_t kLightDirection = hashOf("kl_lightDirection");
inline const size_t kLightColor = hashOf("kl_lightColor");
inline const size_t kLightPositionAndRange = hashOf("kl_lightPositionAndRange");
inline const size_t kShadowMapLightViewProjMatrix = hashOf("kl_shadow_map_lightViewProjMatrix");
inline const size_t kShadowMapInfo = hashOf("kl_shadow_map_info");
inline const size_t kShadowMapBias = hashOf("kl_shadow_map_bias");
inline const size_t kShadowLightViewProjMatrix = hashOf("kl_shadow_lightViewProjMatrix");
inline const size_t kShadowInfo = hashOf("kl_shadow_info");
// One hash per shadow map slot, indexed 0 to 3.
inline const size_t kShadowMap[4] = {hashOf("kl_shadow_map_0"), hashOf("kl_shadow_map_1"), hashOf("kl_shadow_map_2"),
                                     hashOf("kl_shadow_map_3")};

} // namespace uniforms
} // namespace renderer
} // namespace keel
