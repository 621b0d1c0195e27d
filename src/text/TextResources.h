#pragma once
// The text panel's pictures and its caption animation list, compiled in.
namespace textres {
void initResources();
}
