// UTF-8 by the Unicode definition: no overlong forms, no surrogates, nothing
// above U+10FFFF. Shared by the readers, the command line and the Windows
// names: every encoding and decoding of UTF-8 in the program is here.
#pragma once

#include <cstddef>
#include <string>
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

// The code point of sequence, a whole valid sequence (1 to 4 bytes, as
// sequence_length measures it).
char32_t decode(std::string_view sequence) noexcept;

// Appends the sequence of code, a code point up to U+10FFFF that is no
// surrogate, to out.
void append(std::string& out, char32_t code);

}  // namespace utf8
