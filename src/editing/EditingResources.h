#pragma once
// The clip edit panel's pictures (editing.qrc) and the files it reads by name.
#include <QString>

namespace editing {

// Registers the panel's pictures once (before kf::imageNamed asks for them).
void initResources();

// The file of a resource the panel reads by name and type: "face_small" of
// type "dat" (or "face_small.dat" with an empty type) is the 68-point face
// landmark model of Debian's libdlib-data; other names are looked up where
// the mask pictures are. "" when the file is not there.
QString bundleResourcePath(const QString& name, const QString& type);

} // namespace editing
