/*
 * Answers the version function with one of four texts, chosen by its first parameter: the short
 * version, string resource 1 followed by the short version, the platform name, or a digit string
 * for updates. Every exception is swallowed, and the handler returns 0 in every case.
 */
#include "frame/version.h"

#include <array>

#include "frame/entry.h"
#include "frame/host_data.h"
#include "frame/host_objects.h"

namespace corvalink {

std::string AutoUpdateVersion() {
    std::string out;
    for (int n : kVersionNumbers) {
        // Each number becomes two digits, tens then units. A number of 100 or more loses its
        // higher digits, so 123 gives "23".
        out.push_back(static_cast<char>('0' + (n / 10) % 10));
        out.push_back(static_cast<char>('0' + n % 10));
    }
    return out;
}

int16_t HandleVersion(int16_t, const HostExprEnv*, const HostDataVect* params, HostData* result) {
    // Never reaches the last-error store; a host failure leaves the result as the host had it.
    try {
        Text text;
        uint32_t format = 0;
        const uint32_t count = CallHost([&](HostXcpt* x) { return FM_DataVect_Size(params, x); });
        if (count >= 1) {
            const HostText* word = CallHost([&](HostXcpt* x) { return FM_DataVect_AtAsText(params, 0, x); });
            // An unknown word gives kSelectorNotFound, which, like "short" (0) or a missing
            // parameter, takes the default branch.
            format = FindSelector(word, kVersionFormats);
        }
        switch (format) {
            case 1: {
                std::array<char16_t, 256> name{};
                LoadResourceString(name.data(), static_cast<int32_t>(name.size()), 1);
                text.AssignUnicode(name.data());
                // For example, a resource text "Name" becomes "Name 1.0".
                for (const char* part : {" ", kShortVersion}) {
                    Text piece;
                    piece.Assign(part);
                    text.Append(piece.get());
                }
                break;
            }
            case 2:
                text.Assign(kPlatformName);
                break;
            case 3:
                text.Assign(AutoUpdateVersion());
                break;
            default:
                text.Assign(kShortVersion);
                break;
        }
        SetDataText(result, text.get());
    } catch (...) {
    }
    return 0;
}

}  // namespace corvalink
