/*
 * Keeps one process-wide list of traced calls and turns arguments and entries into text. The arg()
 * overloads make one string per argument, record() appends them with the function name, and the
 * testing functions read or clear the list. One mutex guards the list; the on/off flag is a
 * separate atomic that record() itself does not check.
 */
#include "trace.h"

#include "rdve_testing.h"
#include "registry.h"

#include <cstdio>
#include <mutex>

namespace rdve::trace {

std::atomic<bool> g_enabled{false};

namespace {
std::mutex& traceMutex()
{
    static std::mutex m;
    return m;
}
std::vector<rdve::testing::TraceEntry>& entries()
{
    static std::vector<rdve::testing::TraceEntry> e;
    return e;
}
std::string num(double v)
{
    char b[64];
    // Nine significant digits are enough to tell any two floats apart: 0.1f prints as 0.100000001,
    // the double 0.1 as 0.1.
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}
} // namespace

void record(const char* function, std::vector<std::string> args)
{
    std::lock_guard lk(traceMutex());
    entries().push_back({function, std::move(args)});
}

std::string arg(VE_HANDLE h) { return Registry::handleText(h); }
std::string arg(const char* s)
{
    // Left without quotes, so a null pointer reads differently from a string that spells NULL.
    if (!s)
        return "NULL";
    return std::string("\"") + s + "\"";
}
std::string arg(int v) { return std::to_string(v); }
std::string arg(int64_t v) { return std::to_string(v); }
std::string arg(uint32_t v) { return std::to_string(v); }
std::string arg(double v) { return num(v); }
std::string arg(float v) { return num(v); }
std::string arg(SLIDE_RECT r)
{
    return "{" + num(r.left) + "," + num(r.top) + "," + num(r.right) + "," + num(r.bottom) + "}";
}
std::string arg(VE_PLAY_FINISH_CB cb) { return cb ? "callback" : "NULL"; }
// Only whether the pointer is null goes into the text, so a trace does not vary with addresses.
std::string arg(uint8_t* p) { return p ? "buffer" : "NULL"; }
std::string arg(int64_t* p) { return p ? "out" : "NULL"; }
std::string arg(VE_AUDIO_INFO* p) { return p ? "out" : "NULL"; }
std::string arg(VE_VIDEO_INFO* p) { return p ? "out" : "NULL"; }

} // namespace rdve::trace

namespace rdve::testing {

std::string TraceEntry::text() const
{
    std::string s = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i)
            s += ", ";
        s += args[i];
    }
    return s + ")";
}

void setTraceEnabled(bool on) { trace::g_enabled = on; }
bool traceEnabled() { return trace::g_enabled; }
void clearTrace()
{
    std::lock_guard lk(trace::traceMutex());
    trace::entries().clear();
}
std::vector<TraceEntry> traceEntries()
{
    std::lock_guard lk(trace::traceMutex());
    // The list is copied before lk unlocks, so the caller gets a snapshot that later calls cannot
    // change.
    return trace::entries();
}
std::vector<std::string> traceLines()
{
    std::vector<std::string> out;
    for (auto& e : traceEntries())
        out.push_back(e.text());
    return out;
}
std::string handleText(VE_HANDLE h) { return Registry::handleText(h); }

} // namespace rdve::testing
