#include "frame/about_launch.h"

namespace corvalink {

// The window is not built yet.
void ShowAboutWindow() {}

}  // namespace corvalink
