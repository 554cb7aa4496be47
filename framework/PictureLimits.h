#pragma once

// How large a picture file, and a picture, the framework takes on. The
// program's pictures are toolbar faces a few dozen pixels on a side, read
// while the window is built and at a button's press: a file that is far
// larger is damaged or hostile, and reading or decoding it would hold the
// window and the memory. Such a file is refused as if it were no picture.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// The most a picture file may hold. A face of the largest size allowed below
// takes far less, however it is compressed.
inline constexpr std::size_t kPictureFileLimit = 1 << 20;
// The most pixels a picture may have on either side: a toolbar face drawn for
// a screen of four times the usual density still fits many times over, and a
// decoded picture of this size takes 4 MiB.
inline constexpr int64_t kPictureSideLimit = 1024;

struct PixelSize {
  int64_t width = 0;
  int64_t height = 0;
};

// The size a PNG file's header gives, read from its first bytes without
// decoding anything: the PNG signature, then the header chunk (13 bytes named
// "IHDR") with the width and the height. Nothing for bytes that do not begin
// so.
std::optional<PixelSize> PngPixelSize(std::string_view bytes);

// Why a picture of that size is not decoded, or nothing when it may be.
std::optional<std::string> PictureSizeRefusal(PixelSize size);

}  // namespace fw
