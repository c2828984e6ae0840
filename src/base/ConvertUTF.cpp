/*
 * Checks and decodes UTF-8. trailingBytesForUTF8 reads a sequence's length from its lead byte, and
 * isLegalUTF8 checks the bytes of one sequence. convertUTF8ToUTF32 walks a buffer sequence by
 * sequence, checking each one before decoding it and stopping at the first problem.
 */
#include "base/ConvertUTF.h"

namespace {

// Trailing-byte count announced by each lead byte.
int trailingBytesForUTF8(UTF8 lead) {
    // Both ASCII and stray continuation bytes (below 0xC0) count as single bytes here; isLegalUTF8
    // rejects the continuation bytes.
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// What the multi-byte encoding adds on top of the code point, by trailing count.
constexpr UTF32 kOffsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                       0x03C82080UL, 0xFA082080UL, 0x82082080UL};

constexpr UTF32 kSurrogateHighStart = 0xD800;
constexpr UTF32 kSurrogateLowEnd = 0xDFFF;

} // namespace

int getNumBytesForUTF8(UTF8 leadByte) {
    return trailingBytesForUTF8(leadByte) + 1;
}

bool isLegalUTF8(const UTF8* source, int length) {
    if (length < 1 || length > 4) {
        return false;
    }
    // Checks the trailing bytes from the last one back, each in 0x80..0xBF; a ends up holding the
    // second byte for the lead-specific test.
    const UTF8* srcptr = source + length;
    UTF8 a;
    switch (length) {
    case 4:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 3:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        [[fallthrough]];
    case 2:
        if ((a = (*--srcptr)) < 0x80 || a > 0xBF) return false;
        // Second-byte limits per lead: E0 needs at least A0 and F0 at least 90, which rule out
        // overlong forms; ED allows at most 9F, which rules out surrogates; F4 allows at most 8F,
        // which keeps values at or below 0x10FFFF.
        switch (*source) {
        case 0xE0: if (a < 0xA0) return false; break;
        case 0xED: if (a > 0x9F) return false; break;
        case 0xF0: if (a < 0x90) return false; break;
        case 0xF4: if (a > 0x8F) return false; break;
        default: break;
        }
        [[fallthrough]];
    case 1:
        // Leads 0x80..0xC1 are continuation bytes or start overlong two-byte forms.
        if (*source >= 0x80 && *source < 0xC2) return false;
    }
    // Leads above F4 would start values past 0x10FFFF.
    return *source <= 0xF4;
}

bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd) {
    // Reads *source, so the range must hold at least one byte.
    const int length = getNumBytesForUTF8(*source);
    if (length > sourceEnd - source) {
        return false;
    }
    return isLegalUTF8(source, length);
}

ConversionResult convertUTF8ToUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags) {
    ConversionResult result = conversionOK;
    const UTF8* source = *sourceStart;
    UTF32* target = *targetStart;
    while (source < sourceEnd) {
        const int extraBytes = trailingBytesForUTF8(*source);
        // A sequence that runs past sourceEnd stops the loop before any other check, leaving the
        // cursor on its lead byte so the caller can retry with more input.
        if (extraBytes >= sourceEnd - source) {
            result = sourceExhausted;
            break;
        }
        // Five- and six-byte leads fail here, since isLegalUTF8 accepts only 1 to 4 bytes.
        if (!isLegalUTF8(source, extraBytes + 1)) {
            result = sourceIllegal;
            break;
        }
        // Checked before decoding so the source cursor stays on the sequence that did not fit.
        if (target >= targetEnd) {
            result = targetExhausted;
            break;
        }
        const UTF8* sequenceStart = source;
        UTF32 ch = 0;
        // Sums the raw bytes, shifting by 6 bits after each, then removes the marker bits: for C3
        // A9, (0xC3 << 6) + 0xA9 = 0x3169, and subtracting 0x3080 gives 0xE9.
        for (int i = extraBytes; i > 0; --i) {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= kOffsetsFromUTF8[extraBytes];

        if (ch > kMaxLegalUTF32) {
            result = sourceIllegal;
            *target++ = kReplacementCharacter;
        } else if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd) {
            if (flags == strictConversion) {
                source = sequenceStart;
                result = sourceIllegal;
                break;
            }
            *target++ = kReplacementCharacter;
        } else {
            *target++ = ch;
        }
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}
