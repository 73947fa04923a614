/*
 * Builds the About window's version line and link markup from the version numbers and the maker's
 * web address.
 */
#include "frame/about/about_text.h"

#include "frame/version.h"

namespace corvalink::about {

std::string BuildVersionLine() {
    std::string line = "Version ";
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) line += '.';
        line += std::to_string(kVersionNumbers[i]);
    }
    return line + " (" + AutoUpdateVersion() + ")";
}

const std::string& VersionLine() {
    // Built on the first call only; later calls return the same string.
    static const std::string line = BuildVersionLine();
    return line;
}

std::string SiteLinkMarkup() { return std::string("<a href=\"") + kSiteUrl + "\">" + kSiteUrl + "</a>"; }

}  // namespace corvalink::about
