#pragma once

// Unicode well-formedness tests and UTF-8 to UTF-32 conversion. Plain
// functions over byte ranges; the string-level helpers live in StringUtils.

#include <cstdint>

using UTF8 = unsigned char;
using UTF32 = char32_t;

enum ConversionResult {
    conversionOK = 0,    // the whole source was converted
    sourceExhausted = 1, // a sequence runs past the end of the source
    targetExhausted = 2, // no room left in the target
    sourceIllegal = 3    // an ill-formed sequence (or, strictly, a surrogate)
};

enum ConversionFlags {
    strictConversion = 0, // surrogate code points stop the conversion
    lenientConversion     // surrogate code points become U+FFFD
};

constexpr UTF32 kReplacementCharacter = 0xFFFD;
constexpr UTF32 kMaxLegalUTF32 = 0x10FFFF;

// 1 + the number of trailing bytes the lead byte announces (1 to 6).
int getNumBytesForUTF8(UTF8 leadByte);

// False when fewer bytes remain than the lead byte announces; else whether
// that sequence is well-formed.
bool isLegalUTF8Sequence(const UTF8* source, const UTF8* sourceEnd);

// Whether `length` bytes (1 to 4) form one well-formed UTF-8 sequence.
bool isLegalUTF8(const UTF8* source, int length);

// Converts until the source ends or a problem stops it; both cursors are left
// where the conversion ended.
ConversionResult convertUTF8ToUTF32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                                    UTF32* targetEnd, ConversionFlags flags);
