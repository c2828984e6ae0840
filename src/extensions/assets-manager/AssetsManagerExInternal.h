#pragma once

// Shared by the files of AssetsManagerEx.

#include <string>

#include "base/Ref.h"

namespace keel {
namespace extension {
namespace detail {

extern const char* const kVersionFilename;
extern const char* const kManifestFilename;
extern const char* const kTempManifestFilename;
extern const char* const kResumeSuffix;

} // namespace detail
} // namespace extension
} // namespace keel
