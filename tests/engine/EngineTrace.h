#pragma once
// Reading the engine's call trace in the engine tests.
#include "rdve_testing.h"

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

} // namespace enginetest
