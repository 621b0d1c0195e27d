/*
 * Turns the JSON text of an animation into keyframes ordered by time, and blends neighbouring
 * keyframes into the state at a given progress. Loading checks the file, reads its bytes and hands
 * the text to the parser, which gives back a shared read-only object, or null with a reason.
 * Sampling leans on what the parser ensures: at least one keyframe, times in ascending order and
 * finite values held to their ranges.
 */
#include "clip_animation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace rdve {

namespace {

using nlohmann::json;

void fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
}

// A finite number of o[key] clamped to [lo, hi], or def when missing or not a number.
double number(const json& o, const char* key, double def, double lo, double hi)
{
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number())
        return def;
    const double v = it->get<double>();
    // std::clamp would let a NaN through, so finiteness is tested first. An alpha of 1.5 becomes
    // 1.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : def;
}

// Returns false and leaves out alone when there is no string to read, so the default the caller
// put there stands. An unknown name does overwrite it.
bool easingOf(const json& o, Easing& out)
{
    const auto it = o.find("easing");
    if (it == o.end() || !it->is_string())
        return false;
    std::string n;
    // Case and separators are dropped: "Ease-In_Out" and "easeInOut" both become "easeinout".
    for (char c : it->get<std::string>())
        if (c != '-' && c != '_' && c != ' ')
            n += char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, Easing> names[] = {
        {"linear", Easing::Linear},        {"easein", Easing::InQuad},         {"easeout", Easing::OutQuad},
        {"easeinout", Easing::InOutQuad},  {"easeinquad", Easing::InQuad},     {"easeoutquad", Easing::OutQuad},
        {"easeinoutquad", Easing::InOutQuad}, {"easeincubic", Easing::InCubic}, {"easeoutcubic", Easing::OutCubic},
        {"easeinoutcubic", Easing::InOutCubic}, {"easeinsine", Easing::InSine}, {"easeoutsine", Easing::OutSine},
        {"easeinoutsine", Easing::InOutSine}, {"in", Easing::InQuad},          {"out", Easing::OutQuad},
        {"inout", Easing::InOutQuad},
    };
    for (const auto& [name, e] : names)
        if (n == name) {
            out = e;
            return true;
        }
    out = Easing::Linear; // an unknown name: evenly
    return true;
}

double ease(Easing e, double x)
{
    constexpr double pi = std::numbers::pi;
    // Every curve takes 0 to 0 and 1 to 1, so steps join without a jump. The in-out halves mirror
    // each other: InOutCubic gives 0.0625 at 0.25 and 0.9375 at 0.75.
    switch (e) {
    case Easing::Linear: return x;
    case Easing::InQuad: return x * x;
    case Easing::OutQuad: return 1 - (1 - x) * (1 - x);
    case Easing::InOutQuad: return x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
    case Easing::InCubic: return x * x * x;
    case Easing::OutCubic: return 1 - (1 - x) * (1 - x) * (1 - x);
    case Easing::InOutCubic: return x < 0.5 ? 4 * x * x * x : 1 - 4 * (1 - x) * (1 - x) * (1 - x);
    case Easing::InSine: return 1 - std::cos(x * pi / 2);
    case Easing::OutSine: return std::sin(x * pi / 2);
    case Easing::InOutSine: return (1 - std::cos(x * pi)) / 2;
    }
    return x;
}

} // namespace

AnimationState ClipAnimation::at(double q) const
{
    if (keys.empty())
        return AnimationState{};
    // The negated test also catches a NaN q, which would otherwise spread into every blended
    // value.
    if (!(q > keys.front().t))
        return keys.front().s;
    if (q >= keys.back().t)
        return keys.back().s;
    // Here q lies strictly between the first and last times, so keys[i + 1] exists after the
    // search. Of keyframes sharing a time the last one starts the step: with times 0, 0.5, 0.5, 1
    // and q = 0.5, i ends at 2, which makes a clean jump.
    size_t i = 0;
    while (i + 1 < keys.size() && keys[i + 1].t <= q)
        ++i;
    const Keyframe& a = keys[i];
    const Keyframe& b = keys[i + 1];
    const double span = b.t - a.t;
    // With a.t = 0.2, b.t = 0.6 and q = 0.3 the fraction is 0.25, and InQuad makes k 0.0625.
    const double k = span > 0 ? ease(a.easing, std::clamp((q - a.t) / span, 0.0, 1.0)) : 1.0;
    const auto mix = [k](double u, double v) { return u + (v - u) * k; };
    return AnimationState{mix(a.s.alpha, b.s.alpha), mix(a.s.scale, b.s.scale), mix(a.s.x, b.s.x),
                          mix(a.s.y, b.s.y), mix(a.s.rotate, b.s.rotate)};
}

std::shared_ptr<const ClipAnimation> parseClipAnimation(const std::string& text, std::string* error)
{
    const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        fail(error, "not a JSON object");
        return nullptr;
    }
    const auto keys = doc.find("keyframes");
    if (keys == doc.end() || !keys->is_array()) {
        fail(error, "no \"keyframes\" list");
        return nullptr;
    }
    Easing common = Easing::Linear;
    easingOf(doc, common);
    auto anim = std::make_shared<ClipAnimation>();
    for (const json& k : *keys) {
        if (!k.is_object())
            continue;
        const auto t = k.find("t");
        if (t == k.end() || !t->is_number())
            continue;
        const double tv = t->get<double>();
        // A time out of range drops the keyframe instead of being clamped like the other values;
        // the remaining keyframes still count.
        if (!std::isfinite(tv) || tv < 0 || tv > 1)
            continue;
        Keyframe f;
        f.t = tv;
        f.s.alpha = number(k, "alpha", 1, 0, 1);
        f.s.scale = number(k, "scale", 1, 0, 100);
        f.s.x = number(k, "x", 0, -100, 100);
        f.s.y = number(k, "y", 0, -100, 100);
        f.s.rotate = number(k, "rotate", 0, -36000, 36000);
        f.easing = common;
        easingOf(k, f.easing);
        anim->keys.push_back(f);
    }
    if (anim->keys.empty()) {
        fail(error, "no keyframe with a \"t\" from 0 to 1");
        return nullptr;
    }
    // Stable, so keyframes with equal times keep their order in the file, which decides the two
    // sides of a jump in at().
    std::stable_sort(anim->keys.begin(), anim->keys.end(),
                     [](const Keyframe& a, const Keyframe& b) { return a.t < b.t; });
    return anim;
}

std::shared_ptr<const ClipAnimation> loadClipAnimation(const std::string& path, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path);
    if (path.empty() || !fs::is_regular_file(p, ec)) {
        fail(error, "not a file");
        return nullptr;
    }
    const auto size = fs::file_size(p, ec);
    // Checked before the buffer is allocated, so the limit also bounds the memory taken.
    if (ec || size > uint64_t(kMaxAnimationFile)) {
        fail(error, ec ? "cannot be read" : "too large");
        return nullptr;
    }
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        fail(error, "cannot be read");
        return nullptr;
    }
    std::string text(size_t(size), '\0');
    in.read(text.data(), std::streamsize(size));
    // The file may have shrunk since its size was taken; the text is cut to the bytes really read.
    // Such a short read does not set bad(), so it goes on to the parser.
    text.resize(size_t(in.gcount()));
    if (in.bad()) {
        fail(error, "cannot be read");
        return nullptr;
    }
    return parseClipAnimation(text, error);
}

} // namespace rdve
