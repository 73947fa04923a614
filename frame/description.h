// The plug-in description as the host shows it, made from the stored resource text.
#pragma once

#include <string>

namespace corvalink {

// The stored description holds UTF-8 bytes one per unit, with line breaks written as a
// backslash and an n. Decodes it (an incomplete last character is dropped), collapses the
// doubled breaks from the end while five or more lines remain, and writes each break as
// CR LF or LF.
std::u16string DescriptionFromStored(const std::u16string& stored, bool crlf);

// UTF-8 to UTF-16; an incomplete sequence at the end is dropped, an invalid byte becomes U+FFFD.
std::u16string DecodeUtf8(const std::string& bytes);

}  // namespace corvalink
