#pragma once
// The bounds a project file holds its regions to (KFPVE::kMaxRegionsPerClip and
// kMaxProjectRegions), asked where a region is added: an editor that let one more
// in would make a project that no save or draft can write.
#include "KFProjectManager.h"

#include <QString>

#include <functional>

class QWidget;
class KFTrackMaterialModel;
class VEMedia;

namespace RegionBounds {

enum class Kind { Zoom, Mosaic, DeLogo };

// The timeline's items as they stand, which the timeline installs (the project's
// stored items are filled only when it is saved or exported).
using ItemsSource = std::function<KFProjectManager::MaterialDic()>;
void setItemsSource(ItemsSource source);

// Regions of every kind and text layers that `items` carry in all, as the file counts them.
qsizetype regionsIn(const KFProjectManager::MaterialDic& items);

// Why a region of `kind` may not be added to `media` in a project that already carries
// `projectRegions` regions and text layers; empty when it may.
QString refusal(const VEMedia& media, Kind kind, qsizetype projectRegions);
// The same for the project the timeline holds now.
QString refusal(const VEMedia& media, Kind kind);

// Regions of every kind but zooms, and text layers, that `item` carries: what a copy
// of it made by a cut (which leaves the zooms behind) adds to the project.
qsizetype regionsCopiedWith(const KFTrackMaterialModel& item);
// Why `added` more regions and text layers may not join the project the timeline
// holds now; empty when they may.
QString refusalOfMore(qsizetype added);

// Says `why` in a message over `parent`'s window (which does not block), under `title`.
void tell(const QString& title, const QString& why, QWidget* parent);

} // namespace RegionBounds
