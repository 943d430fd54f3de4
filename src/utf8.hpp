// UTF-8 by the Unicode definition: no overlong forms, no surrogates, nothing
// above U+10FFFF. Shared by the readers and the command line.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// Length (1 to 4) of the valid sequence that starts text, or 0 when text is
// empty or does not start with one.
std::size_t sequence_length(std::string_view text) noexcept;

// True when the whole text is valid UTF-8. Runs of ASCII are checked a word
// at a time.
bool is_valid(std::string_view text) noexcept;

// Characters in text; each byte that belongs to no valid sequence counts as
// one character.
std::size_t count_characters(std::string_view text) noexcept;

}  // namespace utf8
