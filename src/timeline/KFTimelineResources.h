#pragma once
// The timeline's pictures (row headers, clip type icons) under ":/images".
namespace kftl {
// Registers the timeline's pictures once; every timeline view calls it.
void initResources();
}
