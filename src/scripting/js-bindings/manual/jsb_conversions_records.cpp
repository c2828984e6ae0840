// Conversions of records, containers, variant values and byte buffers.

#include <cstring>
#include <sstream>

#include "scripting/js-bindings/manual/jsb_conversions.h"

namespace {

// Check messages name this source as the engine always has.
constexpr const char* kSource = "scripting/js-bindings/manual/jsb_conversions";

// Reports the message under this source, with the enclosing function's name, and returns false
// from that function. The do/while(false) wrapper lets the macro stand as one statement, for
// example after an if.
#define CONVERSION_PRECONDITION(condition, message)                                                           \
    do {                                                                                                       \
        if (!(condition)) {                                                                                    \
            se::internal::reportPrecondition(kSource, __LINE__, __FUNCTION__, "%s", message);                 \
            return false;                                                                                      \
        }                                                                                                      \
    } while (false)

// Reads the named Number properties in order into `out`; false at the first
// one that is missing or not a Number.
bool readNumbers(se::Object* object, std::initializer_list<const char*> names, double* out) {
    // `out` needs room for as many doubles as there are names. On failure, the entries before the
    // failing name are already written.
    se::Value value;
    for (const char* name : names) {
        if (!object->getProperty(name, &value) || !value.isNumber()) {
            return false;
        }
        *out++ = value.toNumber();
    }
    return true;
}

// A new object holding the named numbers, stored in `ret` without a root.
bool numbersToObject(std::initializer_list<std::pair<const char*, double>> fields, se::Value* ret) {
    se::HandleObject object(se::Object::createPlainObject());
    for (const auto& field : fields) {
        object->setProperty(field.first, se::Value(field.second));
    }
    ret->setObject(object.get());
    return true;
}

// The three converters call one another for nested arrays and objects, so they are declared before
// any of them is defined.
bool toKlValue(const se::Value& v, keel::Value* ret, int depth);
bool toKlValueMap(const se::Value& v, keel::ValueMap* ret, int depth);
bool toKlValueVector(const se::Value& v, keel::ValueVector* ret, int depth);

// depth is passed unchanged to elements and grows by one only when an array or object is entered.
// For [[1]], the outer vector is checked at depth 1 and the inner one at depth 2.
bool toKlValue(const se::Value& v, keel::Value* ret, int depth) {
    switch (v.getType()) {
    case se::Value::Type::Number:
        *ret = keel::Value(v.toNumber());
        return true;
    case se::Value::Type::Boolean:
        *ret = keel::Value(v.toBoolean());
        return true;
    case se::Value::Type::String:
        *ret = keel::Value(v.toString());
        return true;
    // A nested container that fails leaves Null in ret and returns false, and the caller then
    // clears its whole container.
    case se::Value::Type::Object: {
        bool ok;
        if (v.toObject()->isArray()) {
            keel::ValueVector vector;
            ok = toKlValueVector(v, &vector, depth + 1);
            *ret = ok ? keel::Value(std::move(vector)) : keel::Value::Null;
        } else {
            keel::ValueMap map;
            ok = toKlValueMap(v, &map, depth + 1);
            *ret = ok ? keel::Value(std::move(map)) : keel::Value::Null;
        }
        return ok;
    }
    // Undefined, Null and any other type become Null and still count as success.
    default:
        *ret = keel::Value::Null;
        return true;
    }
}

// Null and Undefined give an empty map and true. This holds only for maps; the vector form refuses
// them.
bool toKlValueMap(const se::Value& v, keel::ValueMap* ret, int depth) {
    if (v.isNullOrUndefined()) {
        ret->clear();
        return true;
    }
    // A cycle would recurse without end; past the depth limit the conversion fails.
    if (!v.isObject() || depth > kMaxValueDepth) {
        ret->clear();
        return false;
    }
    se::Object* object = v.toObject();
    std::vector<std::string> keys;
    if (!object->getAllKeys(&keys)) {
        ret->clear();
        return false;
    }
    se::Value property;
    // Entries already in ret stay, and emplace leaves the value of an existing key unchanged. Any
    // failure clears the map, so callers never receive a partly filled one.
    for (const std::string& key : keys) {
        keel::Value converted;
        if (!object->getProperty(key.c_str(), &property) || !toKlValue(property, &converted, depth)) {
            ret->clear();
            return false;
        }
        ret->emplace(key, std::move(converted));
    }
    return true;
}

// Unlike the map form, Null and Undefined fail here. New elements are appended after whatever ret
// already holds.
bool toKlValueVector(const se::Value& v, keel::ValueVector* ret, int depth) {
    if (!v.isObject() || !v.toObject()->isArray() || depth > kMaxValueDepth) {
        ret->clear();
        return false;
    }
    se::Object* array = v.toObject();
    uint32_t length = 0;
    array->getArrayLength(&length);
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // An element that cannot be read is skipped, so the vector can be shorter than the array.
        // An element that does not convert clears everything.
        if (!array->getArrayElement(i, &element)) {
            continue;
        }
        keel::Value converted;
        if (!toKlValue(element, &converted, depth)) {
            ret->clear();
            return false;
        }
        ret->push_back(std::move(converted));
    }
    return true;
}

// Script arrays of one element type: the first unsuitable element empties
// the list; a length that cannot be read gives an empty list and success.
template <typename T, typename Accept>
bool arrayOf(const se::Value& v, std::vector<T>* ret, Accept accept) {
    // v must already be an array object: it is dereferenced without a check, and the public
    // callers test it first.
    se::Object* array = v.toObject();
    uint32_t length = 0;
    if (!array->getArrayLength(&length)) {
        ret->clear();
        return true;
    }
    se::Value element;
    for (uint32_t i = 0; i < length; ++i) {
        // accept both checks an element and appends it to the list, so a refused element ends the
        // loop before anything is added for it.
        if (!array->getArrayElement(i, &element) || !accept(element, ret)) {
            ret->clear();
            return false;
        }
    }
    return true;
}

} // namespace

// A non-object returns false with pt unchanged. An object that lacks any of x, y or z resets pt to
// the origin.
bool seval_to_Vec3(const se::Value& v, keel::Vec3* pt) {
    CONVERSION_PRECONDITION(v.isObject(), "Convert parameter to Vec3 failed!");
    double xyz[3];
    if (!readNumbers(v.toObject(), {"x", "y", "z"}, xyz)) {
        *pt = keel::Vec3(0, 0, 0);
        return false;
    }
    *pt = keel::Vec3(static_cast<float>(xyz[0]), static_cast<float>(xyz[1]), static_cast<float>(xyz[2]));
    return true;
}

bool seval_to_Color4B(const se::Value& v, keel::Color4B* color) {
    CONVERSION_PRECONDITION(v.isObject(), "Convert parameter to Color4B failed!");
    double rgba[4];
    if (!readNumbers(v.toObject(), {"r", "g", "b", "a"}, rgba)) {
        *color = keel::Color4B(0, 0, 0, 255);
        return false;
    }
    // Each channel goes through the 32-bit truncation and keeps its low 8 bits: 255.9 gives 255,
    // 256 gives 0, and -1 gives 255.
    auto channel = [](double number) { return static_cast<uint8_t>(se::Value(number).toInt32()); };
    *color = keel::Color4B(channel(rgba[0]), channel(rgba[1]), channel(rgba[2]), channel(rgba[3]));
    return true;
}

bool seval_to_Mat4(const se::Value& v, keel::Mat4* mat) {
    CONVERSION_PRECONDITION(v.isObject(), "Convert parameter to Matrix4 failed!");
    se::Object* object = v.toObject();
    // The typed array's bytes are copied as they are into the matrix storage. A shorter array
    // leaves the rest of the matrix as it was.
    if (object->isTypedArray()) {
        uint8_t* data = nullptr;
        size_t length = 0;
        object->getTypedArrayData(&data, &length);
        // Never past the matrix: extra bytes are ignored.
        memcpy(mat->m, data, std::min(length, sizeof(mat->m)));
        return true;
    }
    se::Value element;
    // The keys run from m00 to m15 with two zero-padded digits; key fits three characters and the
    // terminator.
    for (unsigned i = 0; i < 16; ++i) {
        char key[4];
        snprintf(key, sizeof(key), "m%02u", i);
        // A missing element, or one that is not a Number, resets the whole matrix to identity and
        // drops the elements already read.
        if (!object->getProperty(key, &element)) {
            *mat = keel::Mat4::IDENTITY;
            return false;
        }
        if (!element.isNumber()) {
            fprintf(stderr, "[ERROR] (%s, 378): %u, not supported type in matrix\n", kSource, i);
            fflush(stderr);
            *mat = keel::Mat4::IDENTITY;
            return false;
        }
        mat->m[i] = element.toFloat();
    }
    return true;
}

// Each public entry point starts the depth count at 0.
bool seval_to_klvalue(const se::Value& v, keel::Value* ret) {
    return toKlValue(v, ret, 0);
}

bool seval_to_klvaluemap(const se::Value& v, keel::ValueMap* ret) {
    return toKlValueMap(v, ret, 0);
}

bool seval_to_klvaluevector(const se::Value& v, keel::ValueVector* ret) {
    return toKlValueVector(v, ret, 0);
}

bool seval_to_std_vector_string(const se::Value& v, std::vector<std::string>* ret) {
    // The array check is made here because arrayOf assumes it.
    CONVERSION_PRECONDITION(v.isObject() && v.toObject()->isArray(), "Convert parameter to vector of String failed!");
    return arrayOf(v, ret, [](const se::Value& element, std::vector<std::string>* out) {
        if (!element.isString()) {
            return false;
        }
        out->push_back(element.toString());
        return true;
    });
}

bool seval_to_std_vector_float(const se::Value& v, std::vector<float>* ret) {
    CONVERSION_PRECONDITION(v.isObject() && v.toObject()->isArray(), "Convert parameter to vector of float failed!");
    return arrayOf(v, ret, [](const se::Value& element, std::vector<float>* out) {
        if (!element.isNumber()) {
            return false;
        }
        out->push_back(element.toFloat());
        return true;
    });
}

bool seval_to_Data(const se::Value& v, keel::Data* ret) {
    CONVERSION_PRECONDITION(v.isObject() && v.toObject()->isTypedArray(), "Convert parameter to Data failed!");
    uint8_t* data = nullptr;
    size_t length = 0;
    // A typed array whose data cannot be read clears ret and returns false.
    const bool ok = v.toObject()->getTypedArrayData(&data, &length);
    if (ok) {
        ret->copy(data, static_cast<ssize_t>(length));
    } else {
        ret->clear();
    }
    return ok;
}

// Each writer builds a new plain object holding one Number per named field, with floats widened to
// double.
bool Vec3_to_seval(const keel::Vec3& v, se::Value* ret) {
    return numbersToObject({{"x", v.x}, {"y", v.y}, {"z", v.z}}, ret);
}

bool Vec4_to_seval(const keel::Vec4& v, se::Value* ret) {
    return numbersToObject({{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}}, ret);
}

bool Size_to_seval(const keel::Size& v, se::Value* ret) {
    return numbersToObject({{"width", v.width}, {"height", v.height}}, ret);
}

bool Rect_to_seval(const keel::Rect& v, se::Value* ret) {
    return numbersToObject(
        {{"x", v.origin.x}, {"y", v.origin.y}, {"width", v.size.width}, {"height", v.size.height}}, ret);
}

bool Color3F_to_seval(float r, float g, float b, se::Value* ret) {
    return numbersToObject({{"r", r}, {"g", g}, {"b", b}}, ret);
}

// The result is a plain array of 16 Numbers in the storage order of m, not a typed array.
bool Mat4_to_seval(const keel::Mat4& v, se::Value* ret) {
    se::HandleObject array(se::Object::createArrayObject(16));
    for (uint32_t i = 0; i < 16; ++i) {
        array->setArrayElement(i, se::Value(v.m[i]));
    }
    ret->setObject(array.get());
    return true;
}

// INTEGER and UNSIGNED use the 32-bit setters, while FLOAT and DOUBLE both become a double Number.
// Containers recurse through the writers below. A type not listed prints to stderr and fails, and
// ret keeps what it held.
bool klvalue_to_seval(const keel::Value& v, se::Value* ret) {
    switch (v.getType()) {
    case keel::Value::Type::NONE:
        ret->setNull();
        return true;
    case keel::Value::Type::INTEGER:
        ret->setInt32(v.asInt());
        return true;
    case keel::Value::Type::UNSIGNED:
        ret->setUint32(v.asUnsignedInt());
        return true;
    case keel::Value::Type::FLOAT:
    case keel::Value::Type::DOUBLE:
        ret->setNumber(v.asDouble());
        return true;
    case keel::Value::Type::BOOLEAN:
        ret->setBoolean(v.asBool());
        return true;
    case keel::Value::Type::STRING:
        ret->setString(v.asString());
        return true;
    case keel::Value::Type::VECTOR:
        return klvaluevector_to_seval(v.asValueVector(), ret);
    case keel::Value::Type::MAP:
        return klvaluemap_to_seval(v.asValueMap(), ret);
    case keel::Value::Type::INT_KEY_MAP:
        return klvaluemapintkey_to_seval(v.asIntKeyMap(), ret);
    default:
        fprintf(stderr, "Could not the way to convert keel::Value::Type (%d) type!", static_cast<int>(v.getType()));
        fflush(stderr);
        return false;
    }
}

namespace {

// Sets every converted element on a new object; the first element that does
// not convert makes the result Undefined.
template <typename Container, typename Store>
bool containerToObject(se::Object* created, const Container& container, se::Value* ret, Store store) {
    // The new object goes into the handle at once, so it stays held even when a store fails early.
    // ret receives the object only after every entry has been stored.
    se::HandleObject object(created);
    se::Value element;
    for (const auto& entry : container) {
        if (!store(object.get(), entry, &element)) {
            ret->setUndefined();
            return false;
        }
    }
    ret->setObject(object.get());
    return true;
}

} // namespace

bool klvaluevector_to_seval(const keel::ValueVector& v, se::Value* ret) {
    // index counts the elements stored so far. It is captured by reference, so each call of the
    // lambda advances it.
    uint32_t index = 0;
    return containerToObject(se::Object::createArrayObject(v.size()), v, ret,
                             [&index](se::Object* array, const keel::Value& value, se::Value* element) {
                                 return klvalue_to_seval(value, element) && array->setArrayElement(index++, *element);
                             });
}

bool klvaluemap_to_seval(const keel::ValueMap& v, se::Value* ret) {
    return containerToObject(se::Object::createPlainObject(), v, ret,
                             [](se::Object* object, const keel::ValueMap::value_type& entry, se::Value* element) {
                                 // An entry with an empty key is skipped without failing, so a map
                                 // holding only the key "" gives an empty object.
                                 if (entry.first.empty()) {
                                     return true;
                                 }
                                 return klvalue_to_seval(entry.second, element) &&
                                        object->setProperty(entry.first.c_str(), *element);
                             });
}

bool klvaluemapintkey_to_seval(const keel::ValueMapIntKey& v, se::Value* ret) {
    return containerToObject(se::Object::createPlainObject(), v, ret,
                             [](se::Object* object, const keel::ValueMapIntKey::value_type& entry, se::Value* element) {
                                 // An integer key becomes its decimal text: key -3 is stored as
                                 // the property "-3".
                                 std::ostringstream key;
                                 key << entry.first;
                                 return klvalue_to_seval(entry.second, element) &&
                                        object->setProperty(key.str().c_str(), *element);
                             });
}

bool std_vector_string_to_seval(const std::vector<std::string>& v, se::Value* ret) {
    uint32_t index = 0;
    return containerToObject(se::Object::createArrayObject(v.size()), v, ret,
                             [&index](se::Object* array, const std::string& text, se::Value* element) {
                                 element->setString(text);
                                 return array->setArrayElement(index++, *element);
                             });
}

bool Data_to_seval(const keel::Data& v, se::Value* ret) {
    // A Data for which isNull holds gives script Null; any other Data gives a new UINT8 typed
    // array of its bytes.
    if (v.isNull()) {
        ret->setNull();
        return true;
    }
    se::HandleObject array(
        se::Object::createTypedArray(se::Object::TypedArrayType::UINT8, v.getBytes(), static_cast<size_t>(v.getSize())));
    ret->setObject(array.get(), true);
    return true;
}
