/*
 * Manages a heap byte buffer that may be absent, with allocation and freeing going through
 * SpineExtension. assign and append build the new buffer completely before releasing the old one,
 * so the source may point into the string's own buffer. Length is kept alongside the buffer, so no
 * call rescans for the NUL except on C text input.
 */
#include "editor-support/spine/SpineString.h"

#include "editor-support/spine/Extension.h"

#include <cstdio>
#include <cstring>

namespace spine {

String::String() : _length(0), _buffer(nullptr) {}

String::String(const char* chars, bool own) : _length(0), _buffer(nullptr) {
    if (!chars) return;
    if (own) {
        // Takes the caller's buffer as is, and release later frees it through the extension.
        _buffer = const_cast<char*>(chars);
        _length = std::strlen(chars);
    } else {
        assign(chars, std::strlen(chars));
    }
}

String::String(const char* chars, size_t length) : _length(0), _buffer(nullptr) {
    if (chars) assign(chars, length);
}

String::String(const String& other) : SpineObject(), _length(0), _buffer(nullptr) {
    if (other._buffer) assign(other._buffer, other._length);
}

String::~String() { release(); }

void String::release() {
    if (_buffer) SpineExtension::free(_buffer, __FILE__, __LINE__);
    _buffer = nullptr;
    _length = 0;
}

void String::assign(const char* chars, size_t length) {
    char* copy = SpineExtension::alloc<char>(length + 1, __FILE__, __LINE__);
    // A failed allocation leaves the string empty with no buffer rather than keeping the old text.
    if (!copy) {
        release();
        return;
    }
    if (length) std::memcpy(copy, chars, length);
    copy[length] = 0;
    release();
    _buffer = copy;
    _length = length;
}

String& String::operator=(const String& other) {
    if (this == &other) return *this;
    if (other._buffer)
        assign(other._buffer, other._length);
    else
        release();
    return *this;
}

String& String::operator=(const char* chars) {
    if (chars == _buffer && chars) return *this;
    if (chars)
        assign(chars, std::strlen(chars));
    else
        release();
    return *this;
}

void String::own(char* chars) {
    if (chars == _buffer) return;
    release();
    _buffer = chars;
    _length = chars ? std::strlen(chars) : 0;
}

void String::own(String& other) {
    if (this == &other) return;
    release();
    _buffer = other._buffer;
    _length = other._length;
    other._buffer = nullptr;
    other._length = 0;
}

String& String::append(const char* chars) {
    if (!chars) return *this;
    size_t extra = std::strlen(chars);
    char* joined = SpineExtension::alloc<char>(_length + extra + 1, __FILE__, __LINE__);
    // On a failed allocation the string is left unchanged.
    if (!joined) return *this;
    if (_length) std::memcpy(joined, _buffer, _length);
    std::memcpy(joined + _length, chars, extra);
    joined[_length + extra] = 0;
    size_t total = _length + extra;
    release();
    _buffer = joined;
    _length = total;
    return *this;
}

String& String::append(const String& other) {
    if (!other._buffer) return *this;
    String copy(other);  // other may be this string
    return append(copy._buffer);
}

String& String::append(int value) {
    char text[24];
    // 24 bytes hold any 32-bit int in decimal, sign and NUL included.
    std::snprintf(text, sizeof(text), "%d", value);
    return append(text);
}

String& String::append(float value) {
    char text[48];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return append(text);
}

bool String::startsWith(const String& prefix) const {
    if (!prefix._buffer) return true;
    if (!_buffer || prefix._length > _length) return false;
    return std::memcmp(_buffer, prefix._buffer, prefix._length) == 0;
}

int String::lastIndexOf(char c) const {
    // Scans from the end, so "a/b/c" with '/' gives 3. A string with no buffer has length 0 and
    // gives -1.
    for (size_t i = _length; i > 0; --i)
        if (_buffer[i - 1] == c) return static_cast<int>(i - 1);
    return -1;
}

String String::substring(size_t start, size_t count) const {
    // A start past the end gives "". Otherwise count is clamped, so "hello" with start 3 and count
    // 10 gives "lo".
    if (!_buffer || start > _length) return String("");
    if (count > _length - start) count = _length - start;
    return String(_buffer + start, count);
}

bool operator==(const String& a, const String& b) {
    if (a._length != b._length) return false;
    if (a._buffer && b._buffer) return a._length == 0 || std::memcmp(a._buffer, b._buffer, a._length) == 0;
    // Reached when at least one buffer is null: a string with no buffer equals only another with
    // none, never "".
    return a._buffer == b._buffer;
}

} // namespace spine
