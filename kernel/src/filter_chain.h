#pragma once
// One input, one output: the libavfilter chains the engine runs frames through (a voice
// effect, the deinterlacer, the tone map, the GIF palette) are all built the same way.

#include <string>

struct AVFilterContext;
struct AVFilterGraph;

namespace rdve {

// Makes a source ("abuffer" when `audio`, else "buffer") from `sourceArgs` and a sink in
// `graph`, parses `chain` between them and configures the graph. On false the graph is
// left for its owner to free, as on success.
bool buildFilterChain(AVFilterGraph* graph, bool audio, const std::string& sourceArgs, const std::string& chain,
                      AVFilterContext** source, AVFilterContext** sink);

} // namespace rdve
