#pragma once

// An atlas page's image file decoded and uploaded as a renderer texture,
// wrapped in a middleware texture: what skeletons loaded from files draw
// with.

#include "editor-support/middleware/Texture2D.h"

namespace spine {

// A new middleware texture (one reference, the caller's) over the image at
// `path` (found through FileUtils), sampled as `params` say; null, with one
// log line, when there is no graphics device or the image cannot be read,
// decoded or uploaded. Mipmap filters sample the base level only.
keel::middleware::Texture2D* createPageTexture(const char* path, const keel::middleware::Texture2D::TexParams& params);

} // namespace spine
