#pragma once
// The engine's face model. Thin face and big eyes move parts of a face, so the engine
// needs the face's landmarks to draw them; it finds them with a 68-point landmark model.
// Whatever draws a clip (the preview, the export, the render command with no window)
// asks for the model when the clip's look needs it, so a saved project is drawn the same
// whether or not the beauty page was ever opened.
#include <QString>

class VEMedia;

namespace ve {

// The model's file: Debian's libdlib-data 68-point landmark model; "" when it is not
// installed.
QString faceModelPath();

// Starts loading the model into the engine when it is installed; the engine keeps one
// model per path, and a frame that needs it waits for a load in progress.
void loadFaceModel();

// True when `look` moves parts of a face (thin face or big eyes other than 0).
bool needsFaceModel(const VEMedia& look);

} // namespace ve
