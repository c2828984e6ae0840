#pragma once

namespace keel {
namespace utils {

// Locale-free number parse. Plain decimals keep at most 7 digits after the
// point (what the engine's data files were written with); text with an
// exponent is parsed whole. A null pointer gives 0.
double atof(const char* text);

// Seconds since 1970 with microsecond resolution.
double gettime();

// The smallest power of two not below x (0 gives 0).
int nextPOT(int x);

} // namespace utils
} // namespace keel
