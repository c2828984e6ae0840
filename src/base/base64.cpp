/*
 * Decodes base64 text into a malloc'ed block by gathering six bits per alphabet character and
 * emitting three bytes for each four characters; a final group cut short by "=" yields one or two
 * bytes.
 */
#include "base/base64.h"

#include <cstdio>
#include <cstdlib>

namespace keel {

namespace {

// The value of each byte in the alphabet, or -1.
int alphabetIndex(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    // Each full group of four characters gives three bytes, and the extra byte leaves room for a
    // short final group; "QUI=" has length 4, so capacity 4, and yields 2 bytes.
    const size_t capacity = 3 * static_cast<size_t>(inLength / 4) + 1;
    unsigned char* output = static_cast<unsigned char*>(malloc(capacity));
    *out = output;
    if (output == nullptr) {
        return 0;
    }

    size_t produced = 0;
    unsigned long bits = 0;
    int pending = 0;
    bool sawPadding = false;
    // Whitespace makes the text longer than its data, so the capacity always
    // suffices; the checks below only guard against a wrong caller length.
    auto emit = [&](unsigned char byte) {
        if (produced < capacity) {
            output[produced++] = byte;
        }
    };
    for (unsigned int i = 0; i < inLength; ++i) {
        if (in[i] == '=') {
            sawPadding = true;
            break;
        }
        const int value = alphabetIndex(in[i]);
        if (value < 0) {
            continue;
        }
        // bits never holds more than 24 bits, because it is cleared after every fourth character.
        bits = (bits << 6) | static_cast<unsigned long>(value);
        if (++pending == 4) {
            emit(static_cast<unsigned char>(bits >> 16));
            emit(static_cast<unsigned char>(bits >> 8));
            emit(static_cast<unsigned char>(bits));
            bits = 0;
            pending = 0;
        }
    }

    // Without an "=", the one to three characters of an incomplete last group are dropped.
    if (sawPadding) {
        switch (pending) {
        // One character carries only 6 bits, which is too few for a byte.
        case 1:
            fprintf(stderr, "base64Decode: encoding incomplete: at least 2 bits missing\n");
            free(output);
            *out = nullptr;
            return 0;
        case 2:
            // Two characters carry 12 bits: the top 8 form a byte and the low 4 are discarded.
            emit(static_cast<unsigned char>(bits >> 4));
            break;
        case 3:
            // Three characters carry 18 bits: two bytes, with the low 2 bits discarded.
            emit(static_cast<unsigned char>(bits >> 10));
            emit(static_cast<unsigned char>(bits >> 2));
            break;
        default:
            break;
        }
    }
    return static_cast<int>(produced);
}

} // namespace keel
