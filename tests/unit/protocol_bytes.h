// Bytes of requests and replies written as "02 01 07 0D 0A" in test tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Writes each byte as two upper-case hex digits joined by single blanks: {0x02, 0x0D} gives "02
// 0D", and a count of 0 gives "".
inline std::string HexBytes(const uint8_t* bytes, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        // Four bytes hold the two digits plus the terminator snprintf writes.
        char two[4];
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i > 0) out += ' ';
        out += two;
    }
    return out;
}

// The chars are read as unsigned bytes, so a char with the high bit set prints as, say, "FF", not
// as a negative value.
inline std::string HexBytes(const std::string& bytes) {
    return HexBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

inline bool IsHexDigitChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Pairs of hexadecimal digits with one blank between them.
inline bool IsHexBytes(const std::string& text) {
    // n pairs with n-1 blanks make 3n-1 characters, so the size mod 3 is 2: "02 01" has 5.
    if (text.empty() || text.size() % 3 != 2) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i % 3 == 2 ? text[i] != ' ' : !IsHexDigitChar(text[i])) return false;
    }
    return true;
}

// Expects text that IsHexBytes accepts; it steps three characters per byte and reads each pair in
// base 16.
inline std::vector<uint8_t> BytesFromHex(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// {"a", "b"} gives "[a], [b]"; an empty list gives "".
inline std::string JoinedForMessage(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "[" : ", [") + p + "]";
    return out;
}
