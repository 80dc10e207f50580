#pragma once

// ISO 8859-1 (Latin-1), the encoding of the X11 STRING type, to and from UTF-8.

#include <string>
#include <string_view>

namespace qm::platform {

// Each Latin-1 byte becomes the character of the same number, in UTF-8.
std::string latin1_to_utf8(std::string_view latin1);

// Each character of U+0000 to U+00FF becomes its byte; every other character becomes
// "?", and so does each maximal ill-formed subsequence (as it would become one U+FFFD).
std::string utf8_to_latin1(std::string_view utf8);

// Whether every character of the UTF-8 `text` has a Latin-1 byte (so that
// utf8_to_latin1 loses nothing).
bool fits_latin1(std::string_view utf8);

// Bytes labelled only as text, without an encoding: UTF-8 when they are well-formed
// UTF-8, Latin-1 otherwise. Gives UTF-8.
std::string unlabelled_text_to_utf8(std::string bytes);

}  // namespace qm::platform
