/*
 * Implements a tagged variant in which the type tag decides which union member is live and whether
 * it owns a heap object. Every assignment goes through reset, which frees the old payload via
 * clear and allocates an empty string or container only when the type changes; the assignment then
 * fills it. Constructors delegate to the default one, so reset always starts from NONE. The as*
 * accessors coerce from any scalar or string type, and equality compares the tags first, then the
 * payloads, recursing into containers.
 */
#include "base/Value.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sstream>

#include "base/SaturatingCast.h"
#include "base/Utils.h"

namespace keel {

// A default-constructed Value of type NONE, shared as the empty result.
const Value Value::Null;

namespace {

// The classic locale keeps '.' as the decimal point whatever the global locale is; fixed notation
// with 7 digits turns 1.5f into "1.5000000".
template <typename Float>
std::string fixedNotation(Float v, int digits) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(digits);
    stream << v;
    return stream.str();
}

// Null when allocation fails. A maximum load factor of 1.0 makes the map rehash once its elements
// outnumber its buckets.
template <typename Map>
Map* newEmptyMap() {
    Map* map = new (std::nothrow) Map();
    if (map != nullptr) {
        map->max_load_factor(1.0f);
    }
    return map;
}

// Two maps are equal when they hold the same keys with equal values.
template <typename Map>
bool mapsEqual(const Map& left, const Map& right) {
    // Keys are unique, so equal sizes plus every left key being found in the right means both maps
    // hold the same key set, and a one-way lookup is enough.
    if (left.size() != right.size()) {
        return false;
    }
    for (const auto& entry : left) {
        const auto found = right.find(entry.first);
        if (found == right.end() || !(found->second == entry.second)) {
            return false;
        }
    }
    return true;
}

} // namespace

// The payload is zeroed, so copying the union of an empty Value never reads an unset member.
Value::Value() : _type(Type::NONE) {
    _field.doubleVal = 0;
}

// Each converting constructor starts from NONE through the default constructor, so the
// assignment's reset has nothing to free.
Value::Value(unsigned char v) : Value() {
    *this = v;
}
Value::Value(int v) : Value() {
    *this = v;
}
Value::Value(unsigned int v) : Value() {
    *this = v;
}
Value::Value(float v) : Value() {
    *this = v;
}
Value::Value(double v) : Value() {
    *this = v;
}
Value::Value(bool v) : Value() {
    *this = v;
}
Value::Value(const char* v) : Value() {
    *this = v;
}
Value::Value(const std::string& v) : Value() {
    *this = v;
}
Value::Value(const ValueVector& v) : Value() {
    *this = v;
}
Value::Value(ValueVector&& v) : Value() {
    // The empty container allocated by reset is move-assigned, taking over the elements without
    // copying each one.
    reset(Type::VECTOR);
    *_field.vectorVal = std::move(v);
}
Value::Value(const ValueMap& v) : Value() {
    *this = v;
}
Value::Value(ValueMap&& v) : Value() {
    reset(Type::MAP);
    *_field.mapVal = std::move(v);
}
Value::Value(const ValueMapIntKey& v) : Value() {
    *this = v;
}
Value::Value(ValueMapIntKey&& v) : Value() {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = std::move(v);
}
// Deep copy: operator= allocates a new string or container and copies its contents.
Value::Value(const Value& other) : Value() {
    *this = other;
}
Value::Value(Value&& other) noexcept : Value() {
    *this = std::move(other);
}

Value::~Value() {
    clear();
}

// When the types match, reset keeps the existing heap object, so copying a string onto a string
// reuses its allocation; otherwise the old payload is freed and an empty one allocated first.
Value& Value::operator=(const Value& other) {
    if (this == &other) {
        return *this;
    }
    reset(other._type);
    switch (other._type) {
    case Type::STRING:
        *_field.strVal = *other._field.strVal;
        break;
    case Type::VECTOR:
        *_field.vectorVal = *other._field.vectorVal;
        break;
    case Type::MAP:
        *_field.mapVal = *other._field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        *_field.intKeyMapVal = *other._field.intKeyMapVal;
        break;
    default:
        // Scalars live in the payload itself.
        _field = other._field;
        break;
    }
    return *this;
}

// Without the self check, clear would free the payload and then take the freed pointer back from
// itself.
Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    clear();
    // The raw union is taken over, pointer included, so a container moves without any allocation.
    _field = other._field;
    _type = other._type;
    // The source is left NONE with a zeroed payload, so its destructor frees nothing that this
    // Value now owns.
    other._field.doubleVal = 0;
    other._type = Type::NONE;
    return *this;
}

Value& Value::operator=(unsigned char v) {
    reset(Type::BYTE);
    _field.byteVal = v;
    return *this;
}

Value& Value::operator=(int v) {
    reset(Type::INTEGER);
    _field.intVal = v;
    return *this;
}

Value& Value::operator=(unsigned int v) {
    reset(Type::UNSIGNED);
    _field.unsignedVal = v;
    return *this;
}

Value& Value::operator=(float v) {
    reset(Type::FLOAT);
    _field.floatVal = v;
    return *this;
}

Value& Value::operator=(double v) {
    reset(Type::DOUBLE);
    _field.doubleVal = v;
    return *this;
}

Value& Value::operator=(bool v) {
    reset(Type::BOOLEAN);
    _field.boolVal = v;
    return *this;
}

// A null pointer becomes an empty STRING, not NONE.
Value& Value::operator=(const char* v) {
    return *this = std::string(v != nullptr ? v : "");
}

Value& Value::operator=(const std::string& v) {
    reset(Type::STRING);
    *_field.strVal = v;
    return *this;
}

Value& Value::operator=(const ValueVector& v) {
    reset(Type::VECTOR);
    *_field.vectorVal = v;
    return *this;
}

Value& Value::operator=(const ValueMap& v) {
    reset(Type::MAP);
    *_field.mapVal = v;
    return *this;
}

Value& Value::operator=(const ValueMapIntKey& v) {
    reset(Type::INT_KEY_MAP);
    *_field.intKeyMapVal = v;
    return *this;
}

bool Value::operator==(const Value& other) const {
    if (this == &other) {
        return true;
    }
    if (_type != other._type) {
        return false;
    }
    switch (_type) {
    case Type::NONE:
        return true;
    case Type::BYTE:
        return _field.byteVal == other._field.byteVal;
    case Type::BOOLEAN:
        return _field.boolVal == other._field.boolVal;
    case Type::INTEGER:
        return _field.intVal == other._field.intVal;
    case Type::UNSIGNED:
        return _field.unsignedVal == other._field.unsignedVal;
    case Type::FLOAT:
        // The tolerance is absolute: 1.0f and 1.0f + 1e-8f compare equal, but near 1e6 the float
        // spacing is 0.0625, so only identical values match there.
        return std::fabs(_field.floatVal - other._field.floatVal) <= FLT_EPSILON;
    case Type::DOUBLE:
        return std::fabs(_field.doubleVal - other._field.doubleVal) <= DBL_EPSILON;
    case Type::STRING:
        return *_field.strVal == *other._field.strVal;
    case Type::VECTOR:
        // std::vector equality calls Value::operator== on each element, so nested values are
        // compared recursively.
        return *_field.vectorVal == *other._field.vectorVal;
    case Type::MAP:
        return mapsEqual(*_field.mapVal, *other._field.mapVal);
    case Type::INT_KEY_MAP:
        return mapsEqual(*_field.intKeyMapVal, *other._field.intKeyMapVal);
    }
    // Reached only for a tag outside the listed enumerators.
    return false;
}

unsigned char Value::asByte() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        // Keeps only the low byte: 300 becomes 44.
        return static_cast<unsigned char>(_field.intVal);
    case Type::UNSIGNED:
        return static_cast<unsigned char>(_field.unsignedVal);
    case Type::FLOAT:
        return static_cast<unsigned char>(saturatingCast<int>(_field.floatVal));
    case Type::DOUBLE:
        return static_cast<unsigned char>(saturatingCast<int>(_field.doubleVal));
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        // atoi gives 0 for text without leading digits; "300" becomes 44 after the cast.
        return static_cast<unsigned char>(::atoi(_field.strVal->c_str()));
    default:
        return 0;
    }
}

int Value::asInt() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::UNSIGNED:
        // Values above INT_MAX come out negative on two's complement targets: 4294967295 gives -1.
        return static_cast<int>(_field.unsignedVal);
    case Type::FLOAT:
        return saturatingCast<int>(_field.floatVal);
    case Type::DOUBLE:
        return saturatingCast<int>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        // Parses leading digits only: "12abc" gives 12.
        return ::atoi(_field.strVal->c_str());
    default:
        return 0;
    }
}

unsigned int Value::asUnsignedInt() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        // A negative int wraps around: -1 gives 4294967295.
        return static_cast<unsigned int>(_field.intVal);
    case Type::UNSIGNED:
        return _field.unsignedVal;
    case Type::FLOAT:
        return saturatingCast<unsigned int>(_field.floatVal);
    case Type::DOUBLE:
        return saturatingCast<unsigned int>(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1u : 0u;
    case Type::STRING:
        return static_cast<unsigned int>(strtoul(_field.strVal->c_str(), nullptr, 10));
    default:
        return 0;
    }
}

float Value::asFloat() const {
    switch (_type) {
    // Only FLOAT is returned as stored; every other type goes through asDouble and is narrowed.
    case Type::FLOAT:
        return _field.floatVal;
    case Type::STRING:
        return static_cast<float>(utils::atof(_field.strVal->c_str()));
    default:
        return static_cast<float>(asDouble());
    }
}

double Value::asDouble() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::UNSIGNED:
        return _field.unsignedVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        return utils::atof(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const {
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::UNSIGNED:
        return _field.unsignedVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // Only the exact texts "0" and "false" are false; "", "False" and "no" are all true.
        return !(*_field.strVal == "0" || *_field.strVal == "false");
    default:
        return false;
    }
}

std::string Value::asString() const {
    switch (_type) {
    case Type::BYTE:
        // A byte becomes one character, not its digits: 65 gives "A".
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        return std::to_string(_field.intVal);
    case Type::UNSIGNED:
        return std::to_string(_field.unsignedVal);
    case Type::FLOAT:
        // 0.1f prints as "0.1000000"; a DOUBLE uses 16 decimals.
        return fixedNotation(_field.floatVal, 7);
    case Type::DOUBLE:
        return fixedNotation(_field.doubleVal, 16);
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        // NONE and the container types give an empty string.
        return std::string();
    }
}

ValueVector& Value::asValueVector() {
    return *_field.vectorVal;
}
const ValueVector& Value::asValueVector() const {
    return *_field.vectorVal;
}
ValueMap& Value::asValueMap() {
    return *_field.mapVal;
}
const ValueMap& Value::asValueMap() const {
    return *_field.mapVal;
}
ValueMapIntKey& Value::asIntKeyMap() {
    return *_field.intKeyMapVal;
}
const ValueMapIntKey& Value::asIntKeyMap() const {
    return *_field.intKeyMapVal;
}

// Frees whichever heap object the tag says is live, then returns to NONE; used by the destructor
// and by reset.
void Value::clear() {
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    _type = Type::NONE;
    _field.doubleVal = 0;
}

// Keeping the payload when the type is unchanged is what lets same-type assignments reuse the
// string or container.
void Value::reset(Type t) {
    if (_type == t) {
        return;
    }
    clear();
    switch (t) {
    case Type::STRING:
        _field.strVal = new (std::nothrow) std::string();
        break;
    case Type::VECTOR:
        _field.vectorVal = new (std::nothrow) ValueVector();
        break;
    case Type::MAP:
        _field.mapVal = newEmptyMap<ValueMap>();
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = newEmptyMap<ValueMapIntKey>();
        break;
    default:
        break;
    }
    // The tag is set only after clear, which resets it to NONE, and after the new payload is
    // allocated.
    _type = t;
}

} // namespace keel
