#pragma once
// The pictures of the caption folder ("SubtitlesImage") and who still needs
// them. Every caption picture is drawn anew when its layer is rendered, so
// the folder fills with pictures nothing shows any more; the owner of the open
// project gathers the pictures its items and its undo history still name and
// removes the rest.
//
// Main thread only (pictures are drawn there too).
#include "KFTrackMaterialModel.h"

#include <QSet>
#include <QString>

#include <functional>

class KFSubtitleBaseModel;

namespace KFCaptionPictures {

// Adds the pictures an item's template layers name.
void collect(const KFTrackMaterialModel& item, QSet<QString>& inUse);
// Adds the pictures of layers (what they show and what their captions were made from).
void collect(const KFTrackMaterialModel::SubtitleList& layers, QSet<QString>& inUse);

// Removes every picture of the caption folder that `inUse` does not name (paths
// compared as absolute file paths). Answers how many were removed.
int removeUnused(const QSet<QString>& inUse);
// The same, with the pictures in use worked out only when the folder holds any
// (an edit of a project without captions walks no items for them).
int removeUnused(const std::function<QSet<QString>()>& inUse);

// Removes the given pictures (those of a project that closes), and only
// those: a project opened meanwhile has pictures of its own.
void remove(const QSet<QString>& pictures);

// The caption folder's pictures, as absolute file paths.
QSet<QString> picturesOnDisk();

} // namespace KFCaptionPictures
