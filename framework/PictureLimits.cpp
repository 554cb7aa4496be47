/*
 * Reads a PNG's width and height from its first 24 bytes and judges them against
 * kPictureSideLimit. This lets an oversized or empty picture be refused before anything is
 * decoded.
 */
#include "framework/PictureLimits.h"

#include <cstring>

namespace fw {
namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::optional<PixelSize> PngPixelSize(std::string_view bytes) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The signature, the chunk's length and name, the width and the height.
  if (bytes.size() < 24) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The first chunk must be IHDR with a length of 13; its width and height follow at offsets 16
  // and 20, big-endian.
  if (std::memcmp(p, kSignature, sizeof kSignature) != 0 || BigEndian32(p + 8) != 13 ||
      std::memcmp(p + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  return PixelSize{BigEndian32(p + 16), BigEndian32(p + 20)};
}

std::optional<std::string> PictureSizeRefusal(PixelSize size) {
  const std::string given = std::to_string(size.width) + " x " + std::to_string(size.height);
  // The header fields are unsigned 32-bit values and never come back negative, so from a header
  // only a zero side is refused here.
  if (size.width <= 0 || size.height <= 0) return "its size is " + given + " pixels";
  if (size.width > kPictureSideLimit || size.height > kPictureSideLimit) {
    return "it is " + given + " pixels, more than " + std::to_string(kPictureSideLimit) +
           " on a side";
  }
  return std::nullopt;
}

}  // namespace fw
