#pragma once

// The renderer benchmarks' common set-up: a headless GL view, an effect of
// one pass, and an orthographic camera looking at the world square
// (-1, -1)..(1, 1).

#include <memory>
#include <string>

#include "platform/linux/KLEAGLView.h"
#include "renderer/core/Effect.h"
#include "renderer/core/Pass.h"
#include "renderer/scene/Camera.h"

namespace keelbench {

// A size x size RGBA8 view with depth and stencil, its frame buffer bound
// and the GL state cache reset; null when no context could be made.
std::unique_ptr<KLEAGLView> openHeadlessView(int size);

// An effect of one technique with one pass of `program` in `stage`; the
// caller holds its first reference.
keel::renderer::Effect* onePassEffect(const std::string& program, const std::string& stage,
                                      const keel::renderer::Pass::PropertyMap& properties = {});

// A camera at z 10 looking down -z, orthographic with height 1, for the
// opaque stage; its node is the camera's. The caller holds its first reference.
keel::renderer::Camera* orthographicCamera();

} // namespace keelbench
