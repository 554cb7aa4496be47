#include "framework/DialogText.h"

namespace fw {
namespace {

// The length in bytes of the line break that starts at `at`; 0 for none.
std::size_t LineBreakAt(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  if (rest.substr(0, 2) == "\r\n") return 2;
  const char c = rest.front();
  if (c == '\n' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (rest.substr(0, 2) == "\xC2\x85") return 2;  // NEL
  if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3;
  return 0;
}

// The length in bytes of the UTF-8 character that starts at `at`.
std::size_t CharacterAt(std::string_view text, std::size_t at) {
  std::size_t length = 1;
  while (at + length < text.size() &&
         (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

std::string DialogWords(std::string_view text, std::size_t maxChars, std::size_t maxLines) {
  std::size_t chars = 0;
  std::size_t lines = 1;
  std::size_t at = 0;
  while (at < text.size() && chars < maxChars) {
    const std::size_t lineBreak = LineBreakAt(text, at);
    if (lineBreak != 0 && lines == maxLines) break;
    lines += lineBreak != 0 ? 1 : 0;
    at += lineBreak != 0 ? lineBreak : CharacterAt(text, at);
    ++chars;
  }
  if (at >= text.size()) return std::string(text);
  return std::string(text.substr(0, at)) + "\u2026";
}

}  // namespace fw
