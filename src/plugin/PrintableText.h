// Texts that the preparation report carries from the tables (rule and list
// names, codes) are bytes as the files hold them, and a damaged or wrongly
// deciphered file holds any bytes. The report must stay valid UTF-8 that a
// terminal shows as it is, so every byte that is not part of a printable
// UTF-8 character is written as the four characters \xNN.
#pragma once

#include <string>
#include <string_view>

namespace tarrow {

// True when `text` is valid UTF-8 and holds no control character (C0, DEL, C1).
bool IsPrintableUtf8(std::string_view text);

// `text` with each byte outside a printable UTF-8 character written as \xNN
// (lower-case hexadecimal); `text` itself when it is printable.
std::string PrintableText(std::string_view text);

}  // namespace tarrow
