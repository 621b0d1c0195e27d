#pragma once
// The shell's pictures and files (resources.qrc), registered once.

namespace AppResources {
void init();
}
