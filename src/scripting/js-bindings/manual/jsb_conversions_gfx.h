#pragma once

// Conversions of the graphics device's upload records: texture options, one
// image, and the packed sub-image array. Pixel pointers point into the
// script's typed arrays and are good for the binding call that converted them.

#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/jswrapper/SeApi.h"

// Fills the fields whose keys the object has; the others keep the caller's
// values. False (with a message) for a value that is not an object.
bool seval_to_TextureOptions(const se::Value& v, keel::renderer::Texture::Options* ret);
bool seval_to_TextureImageOption(const se::Value& v, keel::renderer::Texture::ImageOption* ret);

// The bytes of a sub-image upload start with eight little-endian 32-bit
// words (x, y, width, height, level, flipY, premultiplyAlpha, pixel byte
// length); the pixels follow. A value that is not such a typed array, one
// shorter than the header, or one whose pixels are fewer than the header
// says, is refused.
constexpr size_t kTextureSubImageHeaderBytes = 32;
bool seval_to_TextureSubImageOption(const se::Value& v, keel::renderer::Texture::SubImageOption* ret);
