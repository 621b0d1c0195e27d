// Transitions and filters in the frame path (see compositor.h for where they act).
//
// A transition mixes the outgoing main scene (already drawn into the canvas) with the
// incoming one (drawn into a picture of the canvas's size) at progress p: cross-fades
// and grey-image wipes are CPU code; shader packages run on the GL runner and fall back
// to a cross-fade when GL is off, the shader does not build, or it does not finish.
// A filter runs its shader over the canvas as drawn so far; without GL, or with a
// shader that does not build, the picture passes through.
#pragma once

#include "packages.h"
#include "picture.h"

#include <cstddef>
#include <memory>

namespace rdve {

struct MixStep {
    bool active = false;
    size_t outEnd = 0; // layers [0, outEnd): the outgoing picture (the canvas)
    size_t inEnd = 0;  // layers [outEnd, inEnd): the incoming picture (none: black)
    double progress = 0;
    std::shared_ptr<const TransitionPackage> pkg; // null: cross-fade
};

struct FilterStep {
    size_t at = 0; // runs before layer `at` is drawn (after all of them when at = count)
    std::shared_ptr<const FilterPackage> pkg;
    double time = 0;     // seconds from the filter's start
    double progress = 0; // 0..1 over its span
};

// canvas holds the outgoing picture; `to` (canvas-sized) the incoming one.
void crossFade(const Canvas& canvas, const Image& to, double p);
void greyWipe(const Canvas& canvas, const Image& to, const uint8_t* grey, double p);
void mixTransition(const Canvas& canvas, const Image& to, const MixStep& mix);
void applyFilter(const Canvas& canvas, const FilterStep& f);

} // namespace rdve
