// Technique parameters and property maps, and one property value set on an
// effect's passes.

#include <cmath>
#include <vector>

#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/manual/jsb_conversions.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer.h"
#include "scripting/js-bindings/manual/jsb_conversions_renderer_internal.h"

using keel::renderer::EffectBase;
using keel::renderer::Pass;
using keel::renderer::Technique;
using keel::renderer::Texture;
using Parameter = Technique::Parameter;
using Type = Parameter::Type;

namespace {

using jsb_renderer::refuse;

// Elements of `bytes` for a number type, or false when there are more than a
// parameter counts (255). Types without components have no elements: never
// a division by zero.
bool elementCount(Type type, size_t bytes, uint8_t* count) {
    // Integer division drops a partial element. For example, with 16-byte elements, 70 bytes give
    // 4 and the 6 bytes left over are ignored, while 4096 bytes give 256 and are refused.
    const uint32_t elementBytes = Parameter::elementBytes(type);
    if (elementBytes == 0) {
        *count = 0;
        return true;
    }
    const size_t elements = bytes / elementBytes;
    if (elements > UINT8_MAX) {
        return false;
    }
    *count = static_cast<uint8_t>(elements);
    return true;
}

// A parameter of a number type from `count` elements of raw bytes.
Parameter numberParameter(const std::string& name, Type type, const void* data, uint8_t count) {
    if (Parameter::isIntegerType(type)) {
        // Only the pointer type differs. data must hold count elements of the type's size, which
        // holds when count comes from elementCount over the same bytes.
        return Parameter(name, type, static_cast<const int*>(data), count);
    }
    return Parameter(name, type, static_cast<const float*>(data), count);
}

// The texture bound to a script object (which must be a texture), or null for
// null and undefined.
bool textureOf(const se::Value& v, Texture** texture) { return seval_to_native_ptr(v, texture); }

// Every element's texture; false when one is not a texture.
bool texturesOf(se::Object* array, std::vector<Texture*>* textures) {
    uint32_t length = 0;
    // At most 255 textures, the same limit as a parameter's element count. A longer array is
    // refused as a whole, with nothing appended.
    if (!array->getArrayLength(&length) || length > UINT8_MAX) {
        return false;
    }
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        Texture* texture = nullptr;
        // Null and undefined elements give a null texture, which is still pushed. Any other
        // non-texture element stops the loop, leaving the textures read so far in *textures.
        if (!array->getArrayElement(i, &element) || !textureOf(element, &texture)) {
            return false;
        }
        textures->push_back(texture);
    }
    return true;
}

bool isTypedArrayValue(const se::Value& v) { return v.isObject() && v.toObject()->isTypedArray(); }

} // namespace

bool seval_to_EffectProperty(const se::Value& v, Pass::PropertyMap* ret) {
    // Null or undefined empties the map, while an object only adds to what is already there.
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to EffectProperty failed!");
    }
    se::Object* object = v.toObject();
    std::vector<std::string> keys;
    object->getAllKeys(&keys);
    for (const std::string& key : keys) {
        se::Value value;
        // Properties whose value is not an object are skipped without a message.
        if (!object->getProperty(key.c_str(), &value) || !value.isObject()) {
            continue;
        }
        Parameter parameter;
        // The result is not checked. A parameter that is refused is still stored,
        // default-constructed, because the conversion writes *ret only when it succeeds.
        seval_to_TechniqueParameter(value, &parameter);
        // Keys are stored by their hash. emplace keeps the existing entry when the same hash is
        // already present.
        ret->emplace(std::hash<std::string>{}(key), std::move(parameter));
    }
    return true;
}

bool seval_to_TechniqueParameter(const se::Value& v, Parameter* ret) {
    if (!v.isObject()) {
        return refuse(__FUNCTION__, __LINE__, "Convert parameter to TechniqueParameter failed!");
    }
    se::Object* object = v.toObject();
    se::Value value;
    // A texture object stands for itself.
    if (object->getProperty("updateSubImage", &value) && !value.isUndefined()) {
        // Any object with a defined "updateSubImage" takes this path, and it must then be bound to
        // a texture or it is refused.
        Texture* texture = nullptr;
        if (!textureOf(v, &texture)) {
            return refuse(__FUNCTION__, __LINE__, "Convert parameter to TechniqueParameter failed!");
        }
        *ret = Parameter("", Type::TEXTURE_2D, texture);
        return true;
    }
    std::string name;
    if (object->getProperty("name", &value) && !value.isUndefined()) {
        seval_to_std_string(value, &name);
    }
    uint8_t typeCode = 0;
    // An absent type gives code 0, and an absent size gives 0.
    if (object->getProperty("type", &value) && !value.isUndefined() && !seval_to_int8(value, &typeCode)) {
        return refuse(__FUNCTION__, __LINE__, "Convert Parameter type failed!");
    }
    uint8_t size = 0;
    if (object->getProperty("size", &value) && !value.isUndefined() && !seval_to_int8(value, &size)) {
        return refuse(__FUNCTION__, __LINE__, "Convert Parameter size failed!");
    }
    const auto type = static_cast<Type>(typeCode);
    const bool isTexture = Parameter::isTexture(type);

    uint8_t* data = nullptr;
    size_t bytes = 0;
    double number = 0;
    bool isNumber = false;
    Texture* texture = nullptr;
    std::vector<Texture*> textures;
    // The kind of value decides what gets filled: the textures list, data and bytes, a texture, or
    // the number. A String, Boolean or null value fills none of them.
    if (object->getProperty("value", &value)) {
        se::Object* valueObject = value.isObject() ? value.toObject() : nullptr;
        if (valueObject != nullptr && valueObject->isArray()) {
            // A plain array is valid only for texture types, and every element must then be a
            // texture.
            if (!isTexture || !texturesOf(valueObject, &textures)) {
                return refuse(__FUNCTION__, __LINE__, "Convert Parameter val failed!");
            }
        } else if (valueObject != nullptr && valueObject->isTypedArray()) {
            valueObject->getTypedArrayData(&data, &bytes);
        } else if (valueObject != nullptr && valueObject->isArrayBuffer()) {
            valueObject->getArrayBufferData(&data, &bytes);
        } else if (valueObject != nullptr) {
            if (isTexture && !textureOf(value, &texture)) {
                return refuse(__FUNCTION__, __LINE__, "Convert Parameter val failed!");
            }
        } else if (value.isNumber()) {
            number = value.toNumber();
            isNumber = true;
            // A Number forces size 1, whatever "size" said, so it always takes the one-element
            // path below. The 4 bytes set here are not used on that path.
            size = 1;
            bytes = 4;
        }
    }

    // When size is 1 or one texture object was given, the parameter holds one texture, null if no
    // value came. Otherwise it holds the list, which is empty for a typed-array value.
    if (isTexture) {
        // One texture object is that texture whatever the size says.
        const bool single = size == 1 || (texture != nullptr && textures.empty());
        *ret = single ? Parameter(name, type, texture) : Parameter(name, type, textures);
        return true;
    }
    if (Parameter::elementBytes(type) == 0) {
        // Not a type a parameter can hold: the target stays as it was.
        return true;
    }
    if (size == 1) {
        // One element: the Number, or 0 when the value was none.
        float floats[16] = {};
        int ints[16] = {};
        // NaN becomes 0. For example, 3.7 gives 3.7f as the float and 3 as the int, and -1e12
        // clamps to -2147483648 as the int.
        const double single = isNumber && !std::isnan(number) ? number : 0.0;
        floats[0] = static_cast<float>(single);
        ints[0] =
            isNumber ? static_cast<int>(std::fmax(std::fmin(std::trunc(single), 2147483647.0), -2147483648.0)) : 0;
        *ret = Parameter::isIntegerType(type) ? Parameter(name, type, ints, 1) : Parameter(name, type, floats, 1);
        return true;
    }
    uint8_t count = 0;
    // With no value, bytes is 0, so the parameter gets zero elements and null data.
    if (!elementCount(type, bytes, &count)) {
        return refuse(__FUNCTION__, __LINE__, "Convert Parameter val failed: more than 255 elements!");
    }
    *ret = numberParameter(name, type, data, count);
    return true;
}

bool seval_to_Effect_setProperty(const std::string& name, const se::Value& value, EffectBase* effect, int32_t passIndex,
                                 bool directly) {
    // A null effect gets the same out-of-range message.
    if (effect == nullptr || !effect->isPassIndexValid(passIndex)) {
        se::internal::reportPrecondition(jsb_renderer::kSource, __LINE__, __FUNCTION__,
                                         "Effect setProperty: pass index %d is out of range!", passIndex);
        return false;
    }
    keel::RefVector<Pass>& passes = effect->getPasses();
    // kAllPasses walks every pass; any other index names just one pass, already checked by
    // isPassIndexValid.
    const size_t first = passIndex == EffectBase::kAllPasses ? 0 : static_cast<size_t>(passIndex);
    const size_t end = passIndex == EffectBase::kAllPasses ? passes.size() : first + 1;
    for (size_t i = first; i < end; ++i) {
        Pass* pass = passes[i];
        const Parameter* property = pass->getProperty(name);
        // Passes without this property are left untouched, and it is no error if none of them has
        // it.
        if (property == nullptr) {
            continue;
        }
        const Type type = property->getType();
        Parameter parameter;
        if (Parameter::isTexture(type)) {
            // Null gives a parameter of the property's texture type that is built with no texture.
            if (value.isNull()) {
                parameter = Parameter(name, type);
            } else if (!value.isObject()) {
                return refuse(__FUNCTION__, __LINE__, "Convert parameter to texture failed!");
            } else if (value.toObject()->isArray()) {
                std::vector<Texture*> textures;
                if (!texturesOf(value.toObject(), &textures)) {
                    return refuse(__FUNCTION__, __LINE__, "Convert parameter to texture failed!");
                }
                // A one-element array binds that texture alone, as a single texture object would.
                // An empty array gives an empty list.
                parameter = textures.size() == 1 ? Parameter(name, type, textures[0]) : Parameter(name, type, textures);
            } else {
                Texture* texture = nullptr;
                if (!textureOf(value, &texture)) {
                    return refuse(__FUNCTION__, __LINE__, "Convert parameter to texture failed!");
                }
                parameter = Parameter(name, type, texture);
            }
        } else if (type == Type::INT) {
            int32_t number = 0;
            // The conversion result is not checked; the number starts at 0 and is set on the pass
            // either way.
            seval_to_int32(value, &number);
            parameter = Parameter(name, type, &number, 1);
        } else if (type == Type::FLOAT) {
            float number = 0;
            seval_to_float(value, &number);
            parameter = Parameter(name, type, &number, 1);
        } else if (Parameter::elementBytes(type) != 0) {
            if (!isTypedArrayValue(value)) {
                return refuse(__FUNCTION__, __LINE__,
                              Parameter::isIntegerType(type) ? "Convert parameter to int array failed!"
                                                             : "Convert parameter to float array failed!");
            }
            uint8_t* data = nullptr;
            size_t bytes = 0;
            value.toObject()->getTypedArrayData(&data, &bytes);
            uint8_t count = 0;
            if (!elementCount(type, bytes, &count)) {
                return refuse(__FUNCTION__, __LINE__, "Convert Parameter val failed: more than 255 elements!");
            }
            // With directly set, the parameter gets the script typed-array object itself instead
            // of a copy of its bytes.
            parameter =
                directly ? Parameter(name, type, value.toObject(), count) : numberParameter(name, type, data, count);
        }
        // The property is set one pass at a time, so with kAllPasses a refusal on a later pass
        // returns after earlier passes have already changed.
        pass->setProperty(name, parameter);
    }
    return true;
}
