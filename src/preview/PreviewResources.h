#pragma once
// The preview's pictures under ":/images" (transport and toolbar buttons).
namespace preview {
void initResources();
}
