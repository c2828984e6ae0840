#pragma once

// The label's layout block ("_layout"): 60 little-endian bytes the scripts
// write and the native side reads in place. The view holds what keeps the
// bytes alive (the script buffer's backing store) for as long as it lives.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace keel {

class LabelLayoutBlock {
public:
    static constexpr size_t kSize = 60;

    enum VerticalAlign : uint8_t { kTop = 0, kMiddle = 1, kBottom = 2 };
    enum HorizontalAlign : uint8_t { kLeft = 0, kCenter = 1, kRight = 2 };
    enum Overflow : uint8_t { kNone = 0, kClamp = 1, kShrink = 2, kResizeHeight = 3 };

    LabelLayoutBlock() = default;
    // `keeper` owns the bytes (or keeps their owner alive); may be null when
    // the caller guarantees they outlive every copy of the view.
    LabelLayoutBlock(const uint8_t* bytes, size_t length, std::shared_ptr<void> keeper = nullptr)
        : _bytes(bytes), _length(length), _keeper(std::move(keeper)) {}

    bool isValid() const { return _bytes != nullptr && _length >= kSize; }
    const uint8_t* data() const { return _bytes; }

    float lineHeight() const { return floatAt(0); }
    float outlineSize() const { return floatAt(4); }
    float spacingX() const { return floatAt(8); }
    float width() const { return floatAt(12); }
    float height() const { return floatAt(16); }
    float anchorX() const { return floatAt(20); }
    float anchorY() const { return floatAt(24); }
    float shadowOffsetX() const { return floatAt(28); }
    float shadowOffsetY() const { return floatAt(32); }
    int32_t shadowSwitch() const { return valueAt<int32_t>(36); }
    bool hasShadow() const { return shadowSwitch() >= 0; }
    // Colours as the four bytes R, G, B, A in memory order.
    uint32_t shadowColor() const { return valueAt<uint32_t>(40); }
    uint32_t textColor() const { return valueAt<uint32_t>(44); }
    uint32_t outlineColor() const { return valueAt<uint32_t>(48); }
    uint8_t wrap() const { return byteAt(52); }
    uint8_t distanceField() const { return byteAt(53); }
    uint8_t italic() const { return byteAt(54); }
    uint8_t underline() const { return byteAt(55); }
    uint8_t verticalAlign() const { return byteAt(56); }
    uint8_t horizontalAlign() const { return byteAt(57); }
    uint8_t overflow() const { return byteAt(58); }

    // Glyphs are distance fields with an outline, or when the switch's bit 0 is set.
    bool usesDistanceField() const { return outlineSize() > 0 || (distanceField() & 1u) != 0; }

private:
    template <typename T>
    T valueAt(size_t offset) const {
        T value{};
        if (isValid()) {
            std::memcpy(&value, _bytes + offset, sizeof(T));
        }
        return value;
    }
    float floatAt(size_t offset) const { return valueAt<float>(offset); }
    uint8_t byteAt(size_t offset) const { return valueAt<uint8_t>(offset); }

    const uint8_t* _bytes = nullptr;
    size_t _length = 0;
    std::shared_ptr<void> _keeper;
};

} // namespace keel
