#pragma once
// A clip's look as the engine receives it: rotation, flip, colour, beauty,
// blend mode and opacity. The preview's composition builder, the export's,
// the clip shown alone and the undo of a clip's settings all send it through
// here, so the same clip cannot look one way in the preview and another in
// the export or after an undo.
#include "VEMedia.h"
#include "rdve.h"

namespace ve {

enum class LookScope {
    Whole, // a clip among others on the picture
    Alone, // a clip shown by itself: nothing beneath it to blend with or show
           // through, so blend mode and opacity are left out
};

// Sends to the engine media `m` each part of the look of `look` that differs
// from `shown`, the look m shows now. A null `shown` stands for a media the
// engine has just made: upright, unflipped, no colour or beauty change, no
// blend mode, opaque. The order is fixed: rotation, flip, contrast,
// saturation, brightness, white balance, sharpness, vignette, the five beauty
// intensities, blend mode, opacity. Integers reach the engine clamped to int;
// a blend mode below 0 (none) reaches it as 0, the engine's plain mode. A
// look with thin face or big eyes first has the engine load its face model
// (VEFaceModel.h). A null `m` gets nothing.
void sendLook(VE_MEDIA m, const VEMedia& look, const VEMedia* shown = nullptr, LookScope scope = LookScope::Whole);

// Stores the look of `from` in `to` through its setters (which mark the
// project changed); every other setting of `to` stays.
void copyLook(VEMedia& to, const VEMedia& from);

} // namespace ve
