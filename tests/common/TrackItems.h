#pragma once
// Timeline items for tests: a file of one kind placed on the timeline.
#include "KFTrackMaterialModel.h"

#include <QString>

#include <cstdint>

namespace rwtest {

// An item of material type `kind` showing `path` from `origin` on the
// timeline, trimmed to [left, right] of a source `right` seconds long.
inline KFTrackMaterialModelPtr trackItem(uint64_t kind, const QString& path, double origin, double left, double right)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(kind);
    m->setFilePath(path);
    m->setMediaOriginTime(origin);
    m->setMediaLeftTime(left);
    m->setMediaRightTime(right);
    m->setMediaTotalTime(right);
    return m;
}

// `m` placed in a picture `aspect` wide and 1 high as the editor places a
// picture item of `width`×`height` it adds (and saves it).
inline KFTrackMaterialModelPtr placedAsAdded(KFTrackMaterialModelPtr m, int width, int height,
                                             double aspect = 16.0 / 9.0)
{
    m->setWidth(width);
    m->setHeight(height);
    m->fitMissingPlacement(aspect);
    return m;
}

} // namespace rwtest
