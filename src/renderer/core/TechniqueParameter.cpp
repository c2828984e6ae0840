// Technique::Parameter: one typed uniform value with its ownership rules
// (owned numbers, retained textures, or a script typed array read in place).

#include <algorithm>
#include <cstring>
#include <new>

#include "renderer/core/Technique.h"
#include "renderer/gfx/GFXLog.h"
#include "renderer/gfx/Texture.h"
#include "scripting/js-bindings/jswrapper/v8/Object.h"

namespace keel {
namespace renderer {

using Parameter = Technique::Parameter;

namespace {

size_t hashOf(const std::string& name) { return std::hash<std::string>{}(name); }

void retainTexture(Texture* texture) {
    if (texture != nullptr) {
        texture->retain();
    }
}

void releaseTexture(Texture* texture) {
    if (texture != nullptr) {
        texture->release();
    }
}

} // namespace

// Counts scalar components, not bytes: a MAT3 gives 9 and a COLOR3 gives 3. Texture types, and any
// type not listed, give 0.
uint8_t Parameter::getElements(Type type) {
    switch (type) {
    case Type::INT:
    case Type::FLOAT:
        return 1;
    case Type::INT2:
    case Type::FLOAT2:
        return 2;
    case Type::INT3:
    case Type::FLOAT3:
    case Type::COLOR3:
        return 3;
    case Type::INT4:
    case Type::FLOAT4:
    case Type::MAT2:
    case Type::COLOR4:
        return 4;
    case Type::MAT3:
        return 9;
    case Type::MAT4:
        return 16;
    default:
        return 0;
    }
}

Parameter::Parameter() = default;

// Builds a single default value. Number types get zero-filled storage, and a COLOR4 starts as (0,
// 0, 0, 1). A type that elementBytes gives no size to keeps a null value.
Parameter::Parameter(const std::string& name, Type type)
    : _name(name), _hashName(hashOf(name)), _count(1), _type(type) {
    const uint32_t bytes = elementBytes(type);
    if (bytes == 0) {
        return;
    }
    allocateNumbers(nullptr, bytes);
    // Under nothrow, a failed allocation leaves _value null, so the alpha write is skipped in that
    // case.
    if (type == Type::COLOR4 && _value != nullptr) {
        static_cast<float*>(_value)[3] = 1.0f;
    }
}

// Copies count values of an integer type. A wrong type logs and leaves no value, though _count
// still keeps what was passed. Null values, or a count of 0, also leave no storage.
Parameter::Parameter(const std::string& name, Type type, const int* values, uint8_t count)
    : _name(name), _hashName(hashOf(name)), _count(count), _type(type) {
    if (!isIntegerType(type)) {
        gfxLog("W/renderer (139): This constructor only supports INT/INT2/INT3/INT4.");
        return;
    }
    if (values != nullptr) {
        allocateNumbers(values, elementBytes(type) * count);
    }
}

// Takes the float, matrix and colour types, with the same rules as the integer constructor.
// Textures and sizeless types are refused with a log.
Parameter::Parameter(const std::string& name, Type type, const float* values, uint8_t count)
    : _name(name), _hashName(hashOf(name)), _count(count), _type(type) {
    if (isIntegerType(type) || isTexture(type) || elementBytes(type) == 0) {
        gfxLog("W/renderer (191): This constructor only supports "
               "FLAOT/FLOAT2/FLOAT3/FLOAT4/MAT2/MAT3/MAT4/COLOR3/COLOR4.");
        return;
    }
    if (values != nullptr) {
        allocateNumbers(values, elementBytes(type) * count);
    }
}

// Takes one reference on a non-null texture and stores the pointer itself, with no array.
// freeValue and copyValue read a count of 1 as meaning exactly this.
Parameter::Parameter(const std::string& name, Type type, Texture* texture)
    : _name(name), _hashName(hashOf(name)), _count(1), _type(type) {
    if (texture != nullptr) {
        retainTexture(texture);
        _value = texture;
    }
}

// How the value is stored depends on the count. An empty list stores nothing. One texture stores
// the pointer itself. Two or more store a new array of pointers. Each stored texture is retained
// once; retainTexture skips null entries.
Parameter::Parameter(const std::string& name, Type type, const std::vector<Texture*>& textures)
    : _name(name), _hashName(hashOf(name)), _type(type) {
    // The count is 8 bits: a longer list keeps its first 255 textures.
    const size_t count = std::min<size_t>(textures.size(), UINT8_MAX);
    _count = static_cast<uint8_t>(count);
    if (count == 0) {
        return;
    }
    if (count == 1) {
        retainTexture(textures[0]);
        _value = textures[0];
        return;
    }
    // If the array allocation fails, the parameter stays empty with count 0, and no texture is
    // retained.
    auto* array = new (std::nothrow) Texture*[count];
    if (array == nullptr) {
        _count = 0;
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        array[i] = textures[i];
        retainTexture(textures[i]);
    }
    _value = array;
}

// The numbers are read in place from the script's typed array. setJSArrayValue decides what is
// refused, and then no array is held.
Parameter::Parameter(const std::string& name, Type type, se::Object* typedArray, uint8_t count)
    : _name(name), _hashName(hashOf(name)), _count(count), _type(type) {
    setJSArrayValue(typedArray);
}

// Members start at their defaults, and copyValue relies on this because it fills in only what the
// source holds.
Parameter::Parameter(const Parameter& other) { copyValue(other); }

Parameter::Parameter(Parameter&& other) noexcept { takeValue(other); }

Parameter& Parameter::operator=(const Parameter& other) {
    if (this != &other) {
        // The source may be held only through this parameter's value: copy
        // it before letting ours go.
        Parameter copy(other);
        freeValue();
        // takeValue empties copy, so copy's destructor releases nothing that this parameter now
        // owns.
        takeValue(copy);
    }
    return *this;
}

Parameter& Parameter::operator=(Parameter&& other) noexcept {
    if (this != &other) {
        // This parameter's own references are dropped first. The source is then left with no value
        // and count 0.
        freeValue();
        takeValue(other);
    }
    return *this;
}

Parameter::~Parameter() { freeValue(); }

// Writes _value without freeing it, so callers use it only while _value is empty. Null values give
// a zeroed block. A failed allocation leaves _value and _bytes as they were, and zero bytes
// allocate nothing.
void Parameter::allocateNumbers(const void* values, uint32_t bytes) {
    if (bytes == 0) {
        return;
    }
    auto* block = new (std::nothrow) uint8_t[bytes];
    if (block == nullptr) {
        return;
    }
    if (values != nullptr) {
        std::memcpy(block, values, bytes);
    } else {
        std::memset(block, 0, bytes);
    }
    _value = block;
    _bytes = bytes;
}

// The meaning of _value follows _type and _count. A texture type with count 1 holds one Texture*,
// and other counts hold an owned Texture* array. Number types hold an owned byte block. A script
// array is released separately. _type and _count are kept.
void Parameter::freeValue() {
    if (_value != nullptr) {
        if (isTexture(_type)) {
            if (_count == 1) {
                releaseTexture(static_cast<Texture*>(_value));
            } else {
                auto* array = static_cast<Texture**>(_value);
                for (uint8_t i = 0; i < _count; ++i) {
                    releaseTexture(array[i]);
                }
                delete[] array;
            }
        } else {
            delete[] static_cast<uint8_t*>(_value);
        }
        _value = nullptr;
    }
    if (_jsObject != nullptr) {
        _jsObject->unroot();
        _jsObject->decRef();
        _jsObject = nullptr;
        _jsData = nullptr;
        _jsStore.reset();
    }
    _bytes = 0;
}

void Parameter::copyValue(const Parameter& other) {
    _name = other._name;
    _hashName = other._hashName;
    _type = other._type;
    _count = other._count;
    _bytes = 0;
    // Each parameter roots its own reference and adds to the count, so either one can be freed
    // first.
    if (other._jsObject != nullptr) {
        // Both read the same script numbers.
        _jsObject = other._jsObject;
        _jsObject->root();
        _jsObject->incRef();
        _jsData = other._jsData;
        _jsStore = other._jsStore;
        _bytes = other._bytes;
        return;
    }
    // If the source is empty or has count 0, this copy holds no value and _bytes is 0.
    if (other._value == nullptr || _count == 0) {
        return;
    }
    // Textures are shared, with one retain per slot; only the pointer array is new. If that
    // allocation fails, the count drops to 0.
    if (isTexture(_type)) {
        if (_count == 1) {
            _value = other._value;
            retainTexture(static_cast<Texture*>(_value));
            return;
        }
        auto* array = new (std::nothrow) Texture*[_count];
        if (array == nullptr) {
            _count = 0;
            return;
        }
        const auto* source = static_cast<Texture* const*>(other._value);
        for (uint8_t i = 0; i < _count; ++i) {
            array[i] = source[i];
            retainTexture(array[i]);
        }
        _value = array;
        return;
    }
    // Numbers are deep-copied, using the source's byte size.
    allocateNumbers(other._value, other._bytes);
}

// Takes everything and leaves the source with no value, no script array, zero bytes and count 0,
// so the source's freeValue and destructor do nothing. The caller must free this parameter's own
// value first, or it is lost.
void Parameter::takeValue(Parameter& other) {
    _name = std::move(other._name);
    _hashName = other._hashName;
    _type = other._type;
    _count = other._count;
    _bytes = other._bytes;
    _value = other._value;
    _jsObject = other._jsObject;
    _jsData = other._jsData;
    _jsStore = std::move(other._jsStore);
    other._value = nullptr;
    other._jsObject = nullptr;
    other._jsData = nullptr;
    other._bytes = 0;
    other._count = 0;
}

Texture* Parameter::getTexture() const {
    if (!isTexture(_type) || _value == nullptr || _count == 0) {
        return nullptr;
    }
    // For a texture array, only the first texture is returned.
    return _count == 1 ? static_cast<Texture*>(_value) : static_cast<Texture* const*>(_value)[0];
}

std::vector<Texture*> Parameter::getTextureArray() const {
    std::vector<Texture*> textures;
    getTextureArray(textures);
    return textures;
}

// out is cleared first, so it ends empty for a number type or an empty parameter.
void Parameter::getTextureArray(std::vector<Texture*>& out) const {
    out.clear();
    if (!isTexture(_type) || _value == nullptr || _count == 0) {
        return;
    }
    if (_count == 1) {
        out.push_back(static_cast<Texture*>(_value));
    } else {
        const auto* array = static_cast<Texture* const*>(_value);
        out.assign(array, array + _count);
    }
}

void Parameter::setTexture(Texture* texture) {
    // Setting the texture that is already held alone changes nothing, and its reference count
    // stays the same.
    if (_jsObject == nullptr && _type == Type::TEXTURE_2D && _count == 1 && _value == texture) {
        return;
    }
    // Retain first: the texture may be held only through the old value.
    retainTexture(texture);
    // Drops any numbers, texture array or script array, so the parameter becomes a single
    // TEXTURE_2D whatever it was before. A null texture leaves _value null with count 1.
    freeValue();
    _value = texture;
    _count = 1;
    _type = Type::TEXTURE_2D;
}

// Only a TEXTURE_2D parameter accepts a raw value, which is taken as a Texture*. Other types log
// and keep their value.
void Parameter::setValue(void* value) {
    if (_type != Type::TEXTURE_2D) {
        gfxLog("D/renderer (412): Not support Parameter::setValue with type : %d\n", static_cast<int>(_type));
        return;
    }
    setTexture(static_cast<Texture*>(value));
}

void Parameter::setJSArrayValue(se::Object* typedArray) {
    // A null object is ignored. Passing the array that is already held does nothing, so its
    // references are not touched.
    if (typedArray == nullptr || typedArray == _jsObject) {
        return;
    }
    // Only numbers are read from script memory: never a texture pointer.
    if (elementBytes(_type) == 0) {
        gfxLog("W/renderer: parameter %s of type %d cannot read a script array", _name.c_str(),
               static_cast<int>(_type));
        return;
    }
    uint8_t* data = nullptr;
    size_t length = 0;
    // Both the data pointer and the byte length come from the script object. A value that is not a
    // typed array leaves the previous binding in place.
    if (!typedArray->getTypedArrayData(&data, &length)) {
        gfxLog("W/renderer: parameter %s: the script value is not a typed array", _name.c_str());
        return;
    }
    // Retain first: the old and new arrays may be one script object.
    typedArray->root();
    typedArray->incRef();
    if (_jsObject != nullptr) {
        _jsObject->unroot();
        _jsObject->decRef();
    }
    _jsObject = typedArray;
    _jsStore = typedArray->getBackingStore();
    _jsData = data;
    // Never wrapped: the draw reads no more than the array holds.
    _bytes = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
}

} // namespace renderer
} // namespace keel
