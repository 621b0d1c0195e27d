#pragma once
// What the benchmarks that open whole projects share: media made by the
// ffmpeg tool (six pictures, three short videos and a tone, kept in a folder
// and made again only when missing) and generated projects of `clips` items:
// a main line, one picture-in-picture clip in five and one music item in ten.

#include "ProjectFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace bench {

struct ProjectMedia {
    QStringList pictures, videos;
    QString sound;
};

inline bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// The media in `folder`, made there when missing (written under a temporary
// name first, so that an interrupted run leaves no half-made file to reuse).
inline bool makeProjectMedia(const QString& folder, ProjectMedia& out)
{
    QDir().mkpath(folder);
    const auto make = [&](const QString& name, const QStringList& args) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).size() > 0)
            return path;
        const QString part = folder + QStringLiteral("/part-") + name;
        if (!ffmpeg(args + QStringList{part}) || !QFile::rename(part, path))
            return QString();
        return path;
    };
    out = {};
    for (int i = 0; i < 6; ++i)
        out.pictures << make(QStringLiteral("p%1.png").arg(i),
                             {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1280x720:duration=1"), "-frames:v", "1"});
    for (int i = 0; i < 3; ++i)
        out.videos << make(QStringLiteral("v%1.mp4").arg(i),
                           {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=640x360:rate=25:duration=3"), "-c:v",
                            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    out.sound = make(QStringLiteral("tone.mp3"), {"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=3")});
    return !out.pictures.contains(QString()) && !out.videos.contains(QString()) && !out.sound.isEmpty();
}

inline QString fileForm(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

// Where record i of a generated project goes: its line (0 main, 1 picture in
// picture, 2 music: i % 10 == 9 music, else i % 5 == 0 picture in picture,
// else main) is given; the plan names its file, start and length (µs).
struct ClipPlan {
    QString file;
    uint64_t start = 0;
    uint64_t length = 0;
};

inline bool writePlannedProject(const QString& path, int clips, const std::function<ClipPlan(int i, int line)>& plan)
{
    KFProjectModel model;
    QList<KFPVETimeLineModelPtr> lines;
    for (int type : {0, 6, 4}) {
        lines.append(std::make_shared<KFPVETimeLineModel>());
        lines.back()->LineType = type;
    }
    for (int i = 0; i < clips; ++i) {
        const int line = i % 10 == 9 ? 2 : (i % 5 == 0 ? 1 : 0);
        const ClipPlan c = plan(i, line);
        auto rec = std::make_shared<KFPVEMaterialModel>();
        rec->FilePath = fileForm(c.file);
        rec->StartTimeLine = c.start;
        rec->EndCutTime = c.length;
        rec->TotalTime = c.length;
        rec->Speed = 1;
        rec->VideoTransparency = 1;
        rec->Volume = 1;
        rec->rcMediaPos = {0, 1, 0, 1};
        rec->rcCrop = {0, 1, 0, 1};
        lines[line]->MaterialList.append(rec);
    }
    model.TimeLine = lines;
    return ProjectFileWriter::writeFile(path, model);
}

// Over the media: the main line's pictures and videos back to back, the
// others every 2 s; each 2 s long.
inline bool writeProject(const QString& path, int clips, const ProjectMedia& media)
{
    uint64_t mainAt = 0;
    return writePlannedProject(path, clips, [&](int i, int line) {
        ClipPlan c{{}, uint64_t(i) * 2000000, 2000000};
        if (line == 2) {
            c.file = media.sound;
        } else if (line == 1) {
            c.file = media.pictures[i % media.pictures.size()];
        } else {
            c.file = (i % 2) ? media.videos[i % media.videos.size()] : media.pictures[i % media.pictures.size()];
            c.start = mainAt;
            mainAt += c.length;
        }
        return c;
    });
}

} // namespace bench
