/*
 * Builds a filter graph in three steps, each run only if the one before succeeded: create the two
 * end filters, parse the text chain between them, configure the whole.
 */
#include "filter_chain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/mem.h>
}

namespace rdve {

bool buildFilterChain(AVFilterGraph* graph, bool audio, const std::string& sourceArgs, const std::string& chain,
                      AVFilterContext** source, AVFilterContext** sink)
{
    if (!graph || !source || !sink)
        return false;
    if (avfilter_graph_create_filter(source, avfilter_get_by_name(audio ? "abuffer" : "buffer"), "in",
                                     sourceArgs.c_str(), nullptr, graph) < 0 ||
        avfilter_graph_create_filter(sink, avfilter_get_by_name(audio ? "abuffersink" : "buffersink"), "out", nullptr,
                                     nullptr, graph) < 0)
        return false;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return false;
    }
    // Seen from the filters already in the graph: the source's open output feeds the chain's "in",
    // the sink's open input takes its "out". The names are duplicated because avfilter_inout_free
    // frees them.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = *source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = *sink;
    const int r = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    return r >= 0 && avfilter_graph_config(graph, nullptr) >= 0;
}

} // namespace rdve
