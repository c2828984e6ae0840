#pragma once

// A technique: an ordered list of passes an effect switches between. Its
// Parameter is one named, typed uniform value, the unit in which effect
// properties are stored in passes and sent to the device at each draw.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/RefVector.h"

namespace se {
class Object;
}
namespace v8 {
class BackingStore;
}

namespace keel {
namespace renderer {

class Pass;
class Texture;

class Technique : public Ref {
public:
    class Parameter {
    public:
        // The type codes the script-side effect descriptions carry. A
        // parameter may hold any 8-bit code; codes outside this list have no
        // components.
        enum class Type : uint8_t {
            UNKNOWN = 0,
            INT = 5,
            INT2 = 6,
            INT3 = 7,
            INT4 = 8,
            FLOAT = 13,
            FLOAT2 = 14,
            FLOAT3 = 15,
            FLOAT4 = 16,
            MAT2 = 18,
            MAT3 = 22,
            MAT4 = 26,
            TEXTURE_2D = 29,
            TEXTURE_CUBE = 31,
            COLOR3 = 99,
            COLOR4 = 100
        };

        // Scalar components of one element: 0 for textures and unknown codes.
        static uint8_t getElements(Type type);
        static bool isTexture(Type type) {
            return (static_cast<uint8_t>(type) | 2u) == static_cast<uint8_t>(Type::TEXTURE_CUBE);
        }
        static bool isIntegerType(Type type) { return type >= Type::INT && type <= Type::INT4; }
        // Bytes of one element of a number type; 0 for any other code.
        static uint32_t elementBytes(Type type) { return getElements(type) * 4u; }

        Parameter();
        // Count 1. Number types get a zero-filled value (COLOR4 alpha 1);
        // textures and unknown codes none.
        Parameter(const std::string& name, Type type);
        // INT .. INT4 only; `count` elements copied from `values` (null: no value).
        Parameter(const std::string& name, Type type, const int* values, uint8_t count);
        // The float, matrix and colour types only; likewise.
        Parameter(const std::string& name, Type type, const float* values, uint8_t count);
        Parameter(const std::string& name, Type type, Texture* texture);
        Parameter(const std::string& name, Type type, const std::vector<Texture*>& textures);
        // Reads the numbers in place from a script typed array, which it keeps
        // alive (rooted and retained) while bound.
        Parameter(const std::string& name, Type type, se::Object* typedArray, uint8_t count);
        Parameter(const Parameter& other);
        Parameter(Parameter&& other) noexcept;
        Parameter& operator=(const Parameter& other);
        Parameter& operator=(Parameter&& other) noexcept;
        ~Parameter();

        const std::string& getName() const { return _name; }
        size_t getHashName() const { return _hashName; }
        Type getType() const { return _type; }
        uint8_t getCount() const { return _count; }
        // Bytes of the number block (0 for textures and for no value).
        uint32_t getBytes() const { return _bytes; }
        // The numbers (from the bound script array when there is one), the
        // texture (count 1) or the texture array; null when there is no value.
        void* getValue() const { return _jsObject != nullptr ? _jsData : _value; }
        Texture* getTexture() const;
        std::vector<Texture*> getTextureArray() const;
        // The same into a list the caller keeps (cleared first).
        void getTextureArray(std::vector<Texture*>& out) const;
        se::Object* getJSArray() const { return _jsObject; }

        // Makes the parameter a TEXTURE_2D holding this texture (retained).
        void setTexture(Texture* texture);
        // TEXTURE_2D only: the value is a texture pointer.
        void setValue(void* value);
        // Binds a script typed array (null or the array already bound: nothing).
        void setJSArrayValue(se::Object* typedArray);

    private:
        void freeValue();
        void copyValue(const Parameter& other);
        void takeValue(Parameter& other);
        void allocateNumbers(const void* values, uint32_t bytes);

        // Bytes of the bound script array's data; set while _jsObject is.
        uint8_t* _jsData = nullptr;
        se::Object* _jsObject = nullptr;
        std::shared_ptr<v8::BackingStore> _jsStore;
        std::string _name;
        size_t _hashName = 0;
        uint8_t _count = 0;
        Type _type = Type::UNKNOWN;
        // Numbers: an owned block of _bytes; a texture type with count 1: the
        // retained Texture*; with count above 1: an owned array of _count
        // retained Texture* (entries may be null).
        void* _value = nullptr;
        uint32_t _bytes = 0;
    };

    // Takes the next id and a reference to every pass; the name is not kept.
    Technique(const std::string& name, const RefVector<Pass>& passes);
    // Id 0 and no passes: the target of copy().
    Technique();

    // The other technique's id, and new passes with the same content.
    void copy(const Technique& other);

    uint32_t getId() const { return _id; }
    RefVector<Pass>& getPasses() { return _passes; }
    const RefVector<Pass>& getPasses() const { return _passes; }

private:
    static inline uint32_t _nextId = 0;

    uint32_t _id = 0;
    RefVector<Pass> _passes;
};

} // namespace renderer
} // namespace keel
