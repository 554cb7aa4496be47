#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/Result.h"

namespace tambourin {

// The four files that keep the window's place between runs, each holding one
// decimal integer without a line end, named after the site's host.
inline constexpr const char* kTopSuffix = "-top.txt";
inline constexpr const char* kLeftSuffix = "-left.txt";
inline constexpr const char* kHeightSuffix = "-height.txt";
inline constexpr const char* kWidthSuffix = "-width.txt";

// The longest text Str writes for a signed 32-bit value: "-2147483648".
inline constexpr std::size_t kLongestGeometryValue = 11;

enum class GeometryTextProblem { Empty, SignWithoutDigits, NotAWholeNumber, TooLarge };

// Reads a geometry file's text as Str wrote it: an optional minus sign and
// digits, nothing else, within the signed 32-bit range. Any other text (a
// line end, spaces, a fraction, "1e3", a number too large) is refused with
// what was wrong.
fw::Result<int32_t, GeometryTextProblem> ReadGeometryValue(const std::string& text);

}  // namespace tambourin
