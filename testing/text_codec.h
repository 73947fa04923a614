// Text conversions shared by the stand-in host and the test host.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace testing_text {

inline std::string ToUtf8(const std::u16string& u) {
    // An empty input returns early, because the converter cannot take a length of zero.
    if (u.empty()) return {};
    // char16_t and wchar_t are both 16-bit UTF-16 units on Windows, so the data can be handed over
    // as it is.
    const auto* w = reinterpret_cast<const wchar_t*>(u.data());
    // The first call only measures the UTF-8 length in bytes, and the second writes into a string
    // of exactly that size.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(u.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(u.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::u16string FromUtf8(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    // Converts through a wstring and then copies unit by unit into a u16string, since both hold
    // UTF-16 on Windows.
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return std::u16string(w.begin(), w.end());
}

// Control characters and the backslash written as escapes, so a text stays on one line.
inline std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // The cast matters where char is signed: bytes of 0x80 and above from UTF-8 would
                // otherwise be negative and get escaped. Other control bytes become uppercase hex,
                // so 0x01 turns into the four characters \x01.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out.push_back(c);
                }
        }
    }
    return out;
}

}  // namespace testing_text
