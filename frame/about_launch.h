// Opens the About window modally; returns when the user has closed it.
#pragma once

namespace corvalink {

void ShowAboutWindow();

}  // namespace corvalink
