#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fw {

// The page's own words as a dialog drawn for it shows them. A page may hand
// megabytes, or thousands of short lines, to make the box taller than the
// window and push it over the toolbar; so the words are cut to at most
// `maxChars` characters and `maxLines` lines, and a cut text ends with "…".
// A line ends at every character the text layout breaks a line at (LF, CR,
// CR LF, vertical tab, form feed, NEL, and the Unicode line and paragraph
// separators). `text` is valid UTF-8.
std::string DialogWords(std::string_view text, std::size_t maxChars, std::size_t maxLines);

}  // namespace fw
