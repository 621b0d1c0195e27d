// Clip animations: a package's "config.json" read into keyframes, and the state they
// give at a moment of the animation's window.
//
// The file: {"keyframes": [{"t": 0..1, "alpha", "scale", "x", "y", "rotate", "easing"}],
// "easing"}. Every value but t may be left out (alpha 1, scale 1, x 0, y 0, rotate 0);
// x and y move the placed picture by fractions of the frame, scale sizes it about its
// centre, rotate turns it clockwise in degrees, alpha multiplies its opacity. "easing"
// ("linear", "easeIn", "easeOut", "easeInOut", with "Quad"/"Cubic"/"Sine" variants and
// "-"/"_" spellings) shapes every step; a keyframe's own "easing" shapes the step that
// starts at it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdve {

enum class Easing { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic, InSine, OutSine, InOutSine };

struct AnimationState {
    double alpha = 1, scale = 1, x = 0, y = 0, rotate = 0;
    bool operator==(const AnimationState&) const = default;
};

struct Keyframe {
    double t = 0;
    AnimationState s;
    Easing easing = Easing::Linear; // of the step from this keyframe to the next
};

struct ClipAnimation {
    std::vector<Keyframe> keys; // at least one, ordered by t (0..1)
    // The state at progress q of the window: the first keyframe before it, the last
    // after it, eased steps between.
    AnimationState at(double q) const;
};

// The largest description file read (anything bigger is not an animation).
constexpr int64_t kMaxAnimationFile = 1 << 20;

// Reads path. Null, with *error set, when the file cannot be read, is too large, is
// not JSON or holds no valid keyframe (one with a finite t in 0..1).
std::shared_ptr<const ClipAnimation> loadClipAnimation(const std::string& path, std::string* error = nullptr);
// The same from the text of a description.
std::shared_ptr<const ClipAnimation> parseClipAnimation(const std::string& text, std::string* error = nullptr);

} // namespace rdve
