#pragma once

#include "editor-support/spine/SpineObject.h"

#include <cstddef>

namespace spine {

// A byte string that may hold no buffer at all: buffer() is null until the
// string is assigned, and "" gives an empty but non-null buffer. Copies stop
// at the first NUL of C text; comparisons are byte-exact.
class String : public SpineObject {
public:
    String();
    String(const char* chars, bool own = false);  // NOLINT: C text converts implicitly
    String(const char* chars, size_t length);
    String(const String& other);
    ~String() override;

    String& operator=(const String& other);
    String& operator=(const char* chars);

    size_t length() const { return _length; }
    bool isEmpty() const { return _length == 0; }
    const char* buffer() const { return _buffer; }

    // Takes over a buffer that was allocated through the extension.
    void own(char* chars);
    // Moves other's buffer into this string and leaves other without one.
    void own(String& other);

    String& append(const char* chars);
    String& append(const String& other);
    String& append(int value);
    String& append(float value);

    bool startsWith(const String& prefix) const;
    // Position of the last c, or -1.
    int lastIndexOf(char c) const;
    String substring(size_t start, size_t count) const;

    friend bool operator==(const String& a, const String& b);
    friend bool operator!=(const String& a, const String& b) { return !(a == b); }

private:
    void assign(const char* chars, size_t length);
    void release();

    size_t _length;
    char* _buffer;
};

} // namespace spine
