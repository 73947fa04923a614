// What the About window says, as UTF-8: the product's name, its version line, the maker's notice
// and web address.
#pragma once

#include <string>

namespace corvalink::about {

inline constexpr char kProductName[] = "Corvalink";
inline constexpr char kSiteUrl[] = "https://www.vexoria.example/";
// Two lines, each ended by LF; the first is the rights notice. Each must fit the notice's
// control on one line in its 14-pixel bold font.
inline constexpr char kNoticeText[] =
    "\xC2\xA9 2021 Vexoria Labs.\n"
    "All rights reserved.\n";

// "Version 1.0.1 (01000100)": the dotted version and the Version function's "autoupdate" digits.
std::string BuildVersionLine();
// The version line, built once.
const std::string& VersionLine();
// Link markup with one anchor whose address and visible text are the maker's web address.
std::string SiteLinkMarkup();

}  // namespace corvalink::about
