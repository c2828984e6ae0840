#pragma once

#include <cstddef>
#include <string>

#include "base/Value.h"

namespace keel {

// Property lists as Value trees. Strings become STRING, booleans BOOLEAN,
// integers INTEGER (their low 32 bits), 32-bit reals FLOAT, other reals DOUBLE,
// dictionaries MAP, arrays VECTOR; dates, data blocks and other objects NONE.
namespace PropertyList {

// Parses an XML or binary ("bplist00") property list. False, with `root`
// untouched, for anything malformed.
bool parse(const char* bytes, size_t length, Value* root);

// The binary reader on its own (called by parse for "bplist00" data).
bool parseBinary(const unsigned char* bytes, size_t length, Value* root);

// A binary plist may share one object among many references, and each one is
// copied out in full. A read that would build more than this many bytes per byte
// of file, plus the floor, fails. Ordinary plists, even with keys and strings
// shared by many dictionaries, stay well under a few dozen per byte; the floor
// leaves room for small files that share a long string a number of times.
constexpr size_t kBinaryBuildBytesPerFileByte = 64;
constexpr size_t kBinaryBuildBytesFloor = size_t{16} << 20;

// The XML text of a property list whose top object is the dictionary or array.
// False when it holds a value that has no property-list form (NONE, INT_KEY_MAP).
bool toXml(const ValueMap& root, std::string* xml);
bool toXml(const ValueVector& root, std::string* xml);

} // namespace PropertyList
} // namespace keel
