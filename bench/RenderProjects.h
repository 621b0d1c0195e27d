#pragma once
// What the benchmarks of the render command and the export share: timeline items of a
// source, to save into the projects they render, and the ffmpeg tool that makes sources.
#include "KFTrackMaterialModel.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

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

// `length` seconds of the file placed at `at` on the timeline, filling the picture.
inline KFTrackMaterialModelPtr placedClip(uint64_t kind, const QString& path, double at, double length)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(kind);
    m->setFilePath(path);
    m->setMediaOriginTime(at);
    m->setMediaRightTime(length);
    m->setMediaTotalTime(length);
    m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return m;
}

// The ffmpeg tool run quietly, overwriting its output; true when it ended well.
inline bool runFfmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

// A 2 s 1920x1080 25 fps H.264 test clip at `path`; false when ffmpeg could not make it.
inline bool makeTwoSecondClip(const QString& path)
{
    return runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=2", "-c:v", "libx264", "-preset",
                      "ultrafast", "-pix_fmt", "yuv420p", path});
}

// The middle of a run's figures (the mean of the two middle ones for an even count).
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace bench
