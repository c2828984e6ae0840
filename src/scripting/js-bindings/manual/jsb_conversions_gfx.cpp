/*
 * Reads texture upload descriptions from script values into the renderer's option records. Texture
 * and image options are read one key at a time through readIfPresent, so only keys the object has
 * overwrite the caller's fields. The sub-image form is a packed typed array instead, whose header
 * words readLittleEndian32 decodes. Every refusal goes through refuse, which reports a
 * precondition message naming this source and yields false.
 */
#include "scripting/js-bindings/manual/jsb_conversions_gfx.h"

#include <cstdio>

#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

// Check messages name this source as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_conversions";

// Returns false so callers can hand its result straight back as their own.
bool refuse(const char* function, int line, const char* message) {
    se::internal::reportPrecondition(kSource, line, function, "%s", message);
    return false;
}

// Converts the property when the object has it, into `field` with `converter`.
template <typename Field, typename Converter>
void readIfPresent(se::Object* object, const char* name, Field* field, Converter converter, bool skipUndefined) {
    se::Value value;
    // With skipUndefined set, a key that holds Undefined leaves the field as it was. Without it,
    // Undefined reaches the converter, and the boolean converter gives false for it. The
    // converter's own result is ignored, so an unsuitable value stores the converter's fallback,
    // for example 0 in an integer field.
    if (object->getProperty(name, &value) && !(skipUndefined && value.isUndefined())) {
        converter(value, field);
    }
}

// Appends to the list without clearing it first. A missing or non-array "images" key leaves the
// list unchanged. Each array element adds a typed array's data pointer and byte length, or an
// empty entry for Null. Any other value adds nothing and only prints a message, so the list can
// end up shorter than the script array.
void readImages(se::Object* options, std::vector<keel::renderer::Texture::Image>* images) {
    se::Value value;
    uint32_t length = 0;
    if (!options->getProperty("images", &value) || !value.isObject() || !value.toObject()->isArray() ||
        !value.toObject()->getArrayLength(&length)) {
        return;
    }
    se::Object* array = value.toObject();
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        // An element that cannot be read is skipped without a message.
        if (!array->getArrayElement(i, &element)) {
            continue;
        }
        uint8_t* data = nullptr;
        size_t bytes = 0;
        if (element.isObject() && element.toObject()->isTypedArray() &&
            element.toObject()->getTypedArrayData(&data, &bytes)) {
            images->push_back({data, bytes});
        } else if (element.isNull()) {
            images->push_back({});
        } else {
            fputs("Texture image isn't a typed array object or null!", stderr);
            fflush(stderr);
        }
    }
}

// The first byte is the lowest: the bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t readLittleEndian32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

} // namespace

bool seval_to_TextureOptions(const se::Value& v, keel::renderer::Texture::Options* ret) {
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to TextureOption failed!");
    }
    se::Object* object = v.toObject();
    // Images are added after any that ret->images already holds.
    readImages(object, &ret->images);
    const auto toBool = [](const se::Value& value, bool* out) { return seval_to_boolean(value, out); };
    const auto to16 = [](const se::Value& value, uint16_t* out) { return seval_to_int16(value, out); };
    const auto to8 = [](const se::Value& value, int8_t* out) { return seval_to_int8(value, out); };
    const auto toU32 = [](const se::Value& value, uint32_t* out) { return seval_to_uint32(value, out); };
    const auto toI32 = [](const se::Value& value, int32_t* out) { return seval_to_int32(value, out); };
    // The first six keys pass Undefined on, so {width: undefined} sets width to 0. The keys after
    // them keep the caller's value when they hold Undefined.
    readIfPresent(object, "genMipmaps", &ret->genMipmaps, toBool, false);
    // Width and height keep only the low 16 bits of the 32-bit value: 70000 stores 4464.
    readIfPresent(object, "width", &ret->width, to16, false);
    readIfPresent(object, "height", &ret->height, to16, false);
    readIfPresent(object, "glInternalFormat", &ret->glInternalFormat, toU32, false);
    readIfPresent(object, "glFormat", &ret->glFormat, toU32, false);
    readIfPresent(object, "glType", &ret->glType, toU32, false);
    readIfPresent(object, "anisotropy", &ret->anisotropy, toI32, true);
    readIfPresent(object, "minFilter", &ret->minFilter, to8, true);
    readIfPresent(object, "magFilter", &ret->magFilter, to8, true);
    readIfPresent(object, "mipFilter", &ret->mipFilter, to8, true);
    readIfPresent(object, "wrapS", &ret->wrapS, to16, true);
    readIfPresent(object, "wrapT", &ret->wrapT, to16, true);
    readIfPresent(object, "flipY", &ret->flipY, toBool, true);
    readIfPresent(object, "premultiplyAlpha", &ret->premultiplyAlpha, toBool, true);
    readIfPresent(object, "compressed", &ret->compressed, toBool, true);
    return true;
}

// ret->image is set only from a readable typed array; otherwise it keeps its value. All the other
// keys pass Undefined to their converters, so an Undefined key stores 0 or false.
bool seval_to_TextureImageOption(const se::Value& v, keel::renderer::Texture::ImageOption* ret) {
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to TextureImageOption failed!");
    }
    se::Object* object = v.toObject();
    se::Value image;
    uint8_t* data = nullptr;
    size_t bytes = 0;
    if (object->getProperty("image", &image) && image.isObject() && image.toObject()->isTypedArray() &&
        image.toObject()->getTypedArrayData(&data, &bytes)) {
        ret->image = {data, bytes};
    }
    const auto toBool = [](const se::Value& value, bool* out) { return seval_to_boolean(value, out); };
    const auto to16 = [](const se::Value& value, uint16_t* out) { return seval_to_int16(value, out); };
    const auto toI32 = [](const se::Value& value, int32_t* out) { return seval_to_int32(value, out); };
    readIfPresent(object, "width", &ret->width, to16, false);
    readIfPresent(object, "level", &ret->level, toI32, false);
    readIfPresent(object, "height", &ret->height, to16, false);
    readIfPresent(object, "flipY", &ret->flipY, toBool, false);
    readIfPresent(object, "premultiplyAlpha", &ret->premultiplyAlpha, toBool, false);
    return true;
}

bool seval_to_TextureSubImageOption(const se::Value& v, keel::renderer::Texture::SubImageOption* ret) {
    uint8_t* data = nullptr;
    size_t bytes = 0;
    // The whole header must be present before any word is read, so a 31-byte array is refused.
    if (!v.isObject() || !v.toObject()->isTypedArray() || !v.toObject()->getTypedArrayData(&data, &bytes) ||
        bytes < kTextureSubImageHeaderBytes) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to TextureSubImageOption failed!");
    }
    // Word 7, at byte 28, holds the pixel byte count. It is compared with the bytes left after the
    // header, which is never negative once the check above passed. With 132 bytes in all, at most
    // 100 pixel bytes are accepted.
    const uint32_t pixelBytes = readLittleEndian32(data + 28);
    if (pixelBytes > bytes - kTextureSubImageHeaderBytes) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to TextureSubImageOption failed!");
    }
    // Each word is narrowed to its field: an x of 65537 stores 1, and level keeps only its low 8
    // bits.
    ret->x = static_cast<uint16_t>(readLittleEndian32(data));
    ret->y = static_cast<uint16_t>(readLittleEndian32(data + 4));
    ret->width = static_cast<uint16_t>(readLittleEndian32(data + 8));
    ret->height = static_cast<uint16_t>(readLittleEndian32(data + 12));
    ret->level = static_cast<uint8_t>(readLittleEndian32(data + 16));
    ret->flipY = readLittleEndian32(data + 20) != 0;
    ret->premultiplyAlpha = readLittleEndian32(data + 24) != 0;
    ret->imageDataLength = pixelBytes;
    // imageData points into the script's buffer; nothing is copied.
    ret->imageData = data + kTextureSubImageHeaderBytes;
    return true;
}
