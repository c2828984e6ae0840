#pragma once

#include <cstddef>
#include <string>

namespace keel {

// Readers never see a half-written file: the bytes go to a new file in the
// same folder, which then replaces `path` in one rename. False, with the
// target untouched, when any step fails.
bool writeFileAtomically(const void* bytes, size_t length, const std::string& path);

} // namespace keel
