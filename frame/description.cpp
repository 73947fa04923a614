/*
 * Turns the stored plug-in description into host text. DescriptionFromStored takes the low byte of
 * each unit up to the first NUL and decodes those bytes with DecodeUtf8. It then shortens long
 * text by merging doubled breaks, and finally replaces each escaped break with CR LF or LF.
 */
#include "frame/description.h"

#include <cstdint>

namespace corvalink {

std::u16string DecodeUtf8(const std::string& bytes) {
    std::u16string out;
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2) {
            len = 2;
            cp = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            cp = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        size_t k = 1;
        while (k < len && i + k < n && (static_cast<uint8_t>(bytes[i + k]) & 0xC0) == 0x80) {
            cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
            ++k;
        }
        // A sequence cut by a non-continuation byte yields one U+FFFD and resumes at that byte;
        // bytes E2 41 give U+FFFD, then A.
        if (k < len) {
            if (i + k == n) break;  // cut off by the buffer: drop it
            out.push_back(0xFFFD);
            i += k;
            continue;
        }
        // Code points above the BMP become a surrogate pair: U+1F600 is 0xF600 after the
        // subtraction, giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::u16string DescriptionFromStored(const std::u16string& stored, bool crlf) {
    std::string bytes;
    for (char16_t u : stored) {
        if (u == 0) break;
        bytes.push_back(static_cast<char>(u & 0xFF));
    }
    std::u16string text = DecodeUtf8(bytes);

    const std::u16string escape = u"\\n";
    const std::u16string doubled = u"\\n\\n";
    size_t lines = 1;
    // Lines are the escapes plus one; each search restarts two units on, so escapes never overlap.
    for (size_t p = text.find(escape); p != std::u16string::npos; p = text.find(escape, p + 2)) ++lines;
    // With four escapes there are five lines, so the last doubled break becomes single, which
    // leaves four lines and ends the loop.
    while (lines >= 5) {
        const size_t p = text.rfind(doubled);
        if (p == std::u16string::npos) break;
        text.replace(p, doubled.size(), escape);
        --lines;
    }
    const std::u16string lineBreak = crlf ? u"\r\n" : u"\n";
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, escape.size(), escape) == 0) {
            out += lineBreak;
            i += escape.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

}  // namespace corvalink
