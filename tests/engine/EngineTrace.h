#pragma once
// Reading the engine's call trace in the engine tests.
#include "rdve_testing.h"

#include <set>
#include <string>
#include <vector>

namespace enginetest {

// The names of the engine functions called since the trace was cleared.
inline std::vector<std::string> calls()
{
    std::vector<std::string> out;
    for (const auto& e : rdve::testing::traceEntries())
        out.push_back(e.function);
    return out;
}

// The arguments of every call of `function` since the trace was cleared.
inline std::vector<std::vector<std::string>> argsOf(const std::string& function)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& e : rdve::testing::traceEntries())
        if (e.function == function)
            out.push_back(e.args);
    return out;
}

// The calls that carry a clip's look (rotation, flip, colour, beauty, blend
// mode, opacity) since the trace was cleared, each as "function(value)" with
// the media handle left out, so that the look one path sent can be set
// against another's.
inline std::vector<std::string> lookCalls()
{
    static const std::set<std::string> look = {
        "rdVESetMediaRotateAngle", "rdVESetMediaFlip", "rdVESetMediaContrast", "rdVESetMediaSaturation",
        "rdVESetMediaBright", "rdVESetMediaWhiteBalance", "rdVESetMediaSharp", "rdVESetMediaVignette",
        "rdVESetMediaBeautyBlurIntensity", "rdVESetMediaBeautyBrightIntensity", "rdVESetMediaBeautyToneIntensity",
        "rdVESetMediaThinFaceIntensity", "rdVESetMediaBigEyeIntensity", "rdVESetMediaBlendMode",
        "rdVESetMediaTransparency"};
    std::vector<std::string> out;
    for (const auto& e : rdve::testing::traceEntries())
        if (look.count(e.function) && e.args.size() > 1)
            out.push_back(e.function + "(" + e.args[1] + ")");
    return out;
}

} // namespace enginetest
