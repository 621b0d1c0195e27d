// Call trace: when switched on (rdve_testing.h), every C entry point records its
// name and arguments as text. Handles appear as "scene#12", strings quoted, rects
// as "{l,t,r,b}".
#pragma once

#include "rdve.h"

#include <atomic>
#include <string>
#include <vector>

namespace rdve::trace {

extern std::atomic<bool> g_enabled;

void record(const char* function, std::vector<std::string> args);

std::string arg(VE_HANDLE h);
std::string arg(const char* s);
std::string arg(int v);
std::string arg(int64_t v);
std::string arg(uint32_t v);
std::string arg(double v);
std::string arg(float v);
std::string arg(SLIDE_RECT r);
std::string arg(VE_PLAY_FINISH_CB cb);
std::string arg(uint8_t* p);
std::string arg(int64_t* p);
std::string arg(VE_AUDIO_INFO* p);
std::string arg(VE_VIDEO_INFO* p);

template <class... A> inline void call(const char* function, const A&... a)
{
    if (g_enabled.load(std::memory_order_relaxed))
        record(function, {arg(a)...});
}

} // namespace rdve::trace

#define RDVE_TRACE(...) ::rdve::trace::call(__func__ __VA_OPT__(, ) __VA_ARGS__)
