#pragma once
// What the benchmarks of the render command share: a whole clip of a source as a
// timeline item, to save into the projects they render.
#include "KFTrackMaterialModel.h"

#include <QString>

namespace bench {

// `seconds` of the file from its start, as an item of `kind`.
inline KFTrackMaterialModelPtr wholeClip(uint64_t kind, const QString& path, double seconds)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(kind);
    m->setFilePath(path);
    m->setMediaOriginTime(0);
    m->setMediaLeftTime(0);
    m->setMediaRightTime(seconds);
    m->setMediaTotalTime(seconds);
    return m;
}

} // namespace bench
