#pragma once

// Shared by the files of AssetsManagerEx.

#include <string>

#include "base/Ref.h"

namespace keel {
namespace extension {
namespace detail {

// Holds a reference for the length of a report, whose callbacks may let
// the last other one go.
class KeepAlive {
public:
    explicit KeepAlive(Ref* object) : _object(object) { _object->retain(); }
    ~KeepAlive() { _object->release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Ref* _object;
};

// Replaces a retained pointer.
template <typename T>
void assignRetained(T*& slot, T* value) {
    if (slot == value) {
        return;
    }
    if (value != nullptr) {
        value->retain();
    }
    if (slot != nullptr) {
        slot->release();
    }
    slot = value;
}

extern const char* const kVersionFilename;
extern const char* const kManifestFilename;
extern const char* const kTempManifestFilename;
extern const char* const kResumeSuffix;

} // namespace detail
} // namespace extension
} // namespace keel
