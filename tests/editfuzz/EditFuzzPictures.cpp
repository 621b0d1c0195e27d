// What the project shows: the preview against the dialog's export at the
// start, middle and end of each clip, transition and caption, block by block;
// the render command's file against the dialog's export file.
//
// The preview is drawn at the size of its view, and the export it is set
// against at that size too (the dialog's own size of the user's choice): the
// two are compared at full size, nothing scaled, as a clip's box or a
// caption's glyphs placed a pixel apart by scaling would count as a
// difference. Elsewhere (export against export, the render command) the export
// has the smallest size the dialog lists for the project's shape (640 x 360 for
// 16:9), which keeps a run quick while a caption or a small clip still covers
// many blocks. Should two pictures of different sizes meet, the larger is made
// the smaller's size and their blocks count as the same above a lower bar.
#include "EditFuzz.h"

#include "../common/BlockCompare.h"
#include "../common/CompositionFrames.h"
#include "../common/FuzzChildren.h"
#include "KFExportParameters.h"
#include "KFExportRender.h"
#include "KFMaterialType.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoSubtitleView.h"
#include "VEMediaManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace editfuzz {

namespace {

// The bar for pictures one of which was scaled to the other's size.
constexpr double kScaledBar = 28.0;
// The render command's check: frames a second (the dialog's advanced setting), kept
// low so that the two encodes of a run take a moment.
constexpr int kRenderFps = 5;

double shapeRatio()
{
    const double r = KFProjectManager::sharedManager().aspectRationValue();
    return r > 0 ? r : 16.0 / 9.0;
}

// The dialog's settings for an mp4 at `size`, or at the smallest size it lists for the shape.
KFExportModel exportSettings(QSize size = QSize())
{
    KFExportParameterData data(KFExportParameterData::shareParameterData().configDictionary());
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    KFExportModel m = KFExportRender::dialogDefaults(KFExportFormatMp4);
    QString smallest;
    qint64 area = -1;
    for (const QString& s : data.sizesForAspect(shapeRatio())) {
        KFExportModel probe;
        probe.setS(s);
        if (probe.width > 0 && probe.height > 0 && (area < 0 || probe.width * probe.height < area)) {
            area = probe.width * probe.height;
            smallest = s;
        }
    }
    if (!size.isEmpty())
        m.setS(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    else if (!smallest.isEmpty())
        m.setS(smallest);
    return m;
}

// Pictures of `c` at `times`, width x height.
std::vector<QImage> picturesOf(VE_COMPOSITION c, const std::vector<double>& times, QSize size)
{
    std::vector<QImage> out;
    for (double t : times)
        out.push_back(rwtest::pictureOf(rwtest::compositionPicture(c, t, size.width(), size.height()), size.width(),
                                        size.height()));
    return out;
}

void dumpPictures(const QImage& a, const QImage& b)
{
    const QString dump = qEnvironmentVariable("RW_EDIT_FUZZ_DUMP");
    if (dump.isEmpty())
        return;
    QDir().mkpath(dump);
    // Each failure's pictures kept, numbered (a long run finds several).
    static int failures = 0;
    a.save(QStringLiteral("%1/%2-a.png").arg(dump).arg(failures, 3, 10, QLatin1Char('0')));
    b.save(QStringLiteral("%1/%2-b.png").arg(dump).arg(failures, 3, 10, QLatin1Char('0')));
    ++failures;
}

// The pictures with the areas painted over alike.
QImage withoutAreas(QImage picture, const std::vector<QRect>& areas)
{
    if (picture.isNull() || areas.empty())
        return picture;
    picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    for (const QRect& r : areas)
        p.fillRect(r, Qt::black);
    return picture;
}

} // namespace

std::vector<QRect> Session::captionAreas(double t, QSize size) const
{
    std::vector<QRect> out;
    for (KFTrackMaterialView* v : clips())
        rwtest::addCaptionAreas(v->materialModel().get(), t, size, &out);
    return out;
}

QSize Session::exportSize() const
{
    const KFExportModel m = exportSettings();
    return QSize(int(m.width), int(m.height));
}

std::vector<double> Session::checkTimes() const
{
    std::vector<double> times;
    auto span = [&](double from, double to) {
        if (to - from <= 0.01)
            return;
        const double in = std::min(0.05, (to - from) / 4);
        times.insert(times.end(), {from + in, (from + to) / 2, to - in});
    };
    for (KFTrackMaterialView* v : clips()) {
        const auto m = v->materialModel();
        if (m->materialType() == KFMaterialTypeAudio)
            continue;
        span(m->mediaOriginTime(), m->endTimeOnTimeline());
        // A transition plays over its clip's last second.
        if (const auto& t = m->transitionModel())
            span(std::max(m->mediaOriginTime(), m->endTimeOnTimeline() - std::max(0.1, t->durationOnTimeline())),
                 m->endTimeOnTimeline());
    }
    std::sort(times.begin(), times.end());
    std::vector<double> out;
    for (double t : times)
        if (out.empty() || t - out.back() > 0.02)
            out.push_back(t);
    return out;
}

std::vector<QImage> Session::exportPictures(const std::vector<double>& times, QSize size)
{
    const KFExportModel m = exportSettings(size);
    KFExportRender::Composition built =
        KFExportRender::build(hub->bottomMainView()->trackMainView()->materialViewDic(), m, true);
    if (!built.handle)
        return std::vector<QImage>(times.size());
    const auto out = picturesOf(built.handle, times, QSize(int(m.width), int(m.height)));
    rdVEVirtualVideoDestory(built.handle);
    return out;
}

std::optional<Failure> Session::comparePictures(const QString& invariant, const QString& when, int index,
                                                const std::vector<double>& times, const std::vector<QImage>& a,
                                                const std::vector<QImage>& b, double bar, bool captionsApart)
{
    for (size_t i = 0; i < times.size() && i < a.size() && i < b.size(); ++i) {
        QImage x = a[i], y = b[i];
        double need = bar;
        if (!x.isNull() && !y.isNull() && x.size() != y.size()) {
            const QSize smaller = x.width() * x.height() < y.width() * y.height() ? x.size() : y.size();
            x = rwtest::scaledPicture(x, smaller);
            y = rwtest::scaledPicture(y, smaller);
            need = std::min(bar, kScaledBar);
        }
        const rwtest::BlockDifference d = rwtest::compareBlocks(x, y);
        if (d.comparable && d.worst >= need)
            continue;
        // Where only the captions' areas differ, the failure is named for them: a
        // fault of how captions are drawn, apart from the rest of the picture.
        QString named = invariant;
        if (d.comparable && captionsApart && !invariant.endsWith(QStringLiteral("-caption"))) {
            const auto areas = captionAreas(times[i], x.size());
            const rwtest::BlockDifference rest = rwtest::compareBlocks(withoutAreas(x, areas), withoutAreas(y, areas));
            if (!areas.empty() && rest.worst >= need)
                named = invariant + QStringLiteral("-caption");
        }
        if (skipped(named))
            continue;
        dumpPictures(x, y);
        return Failure{named, index,
                       QStringLiteral("%1: at %2 s %3 (%4)")
                           .arg(when)
                           .arg(times[i], 0, 'f', 2)
                           .arg(x.isNull() || y.isNull() ? QStringLiteral("a picture could not be drawn")
                                                         : QStringLiteral("the pictures differ"),
                                d.text())};
    }
    return std::nullopt;
}

std::optional<Failure> Session::checkPreviewAsExport(const QString& when, int index)
{
    Spent spent("checkPreviewAsExport");
    if (skipped(QStringLiteral("preview-export")) || index < picturesFrom)
        return std::nullopt;
    settle();
    std::vector<double> times = checkTimes();
    // While the text panel is open on an item, its boxes over the preview
    // draw its layers in place of its captions: its time is left out.
    if (const KFTrackMaterialModelPtr edited = hub->videoMainView()->contentView()->subtitleView()->materialModel()) {
        const double from = edited->mediaOriginTime(), to = edited->endTimeOnTimeline();
        times.erase(std::remove_if(times.begin(), times.end(), [&](double t) { return from <= t && t < to; }),
                    times.end());
    }
    if (times.empty())
        return std::nullopt;
    VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
    const QSize frame = VEMediaManager::shareVirualVideo().videoFrameSize().toSize();
    if (!preview || frame.isEmpty())
        return std::nullopt;
    // Drawing the project (an export, a look at the preview) changes nothing of it.
    const QByteArray before = projectText();
    auto exported = exportPictures(times, frame);
    auto shown = picturesOf(preview, times, frame);
    if (const QByteArray after = projectText(); after != before && !skipped(QStringLiteral("drawing-changes-project")))
        return Failure{QStringLiteral("drawing-changes-project"), index,
                       QStringLiteral("%1: drawing the export changed the project (%2)").arg(when, firstDifference(before, after))};
    auto f = comparePictures(QStringLiteral("preview-export"), when, index, times, shown, exported,
                             rwtest::kSameBlockDb, true);
    if (!f)
        return std::nullopt;
    // Some changes reach the preview a moment later (a caption's picture, a
    // refresh after a panel closes); on a loaded machine the first look can
    // come before them. What the preview settles on is what must equal the
    // export: looked at again for up to 3 s.
    QElapsedTimer waited;
    waited.start();
    while (f && waited.elapsed() < 3000) {
        QTest::qWait(250);
        settle();
        exported = exportPictures(times, frame);
        shown = picturesOf(preview, times, frame);
        f = comparePictures(QStringLiteral("preview-export"), when, index, times, shown, exported, rwtest::kSameBlockDb,
                            true);
    }
    std::fprintf(stderr, "preview-export: the preview %s after %lld ms\n", f ? "still differs" : "was late, equal",
                 qlonglong(waited.elapsed()));
    return f;
}

namespace {

// The frames of a video file at these times (mid-frame, so that no rounding
// picks a neighbour), as pictures of `size`, decoded by the engine.
std::vector<QImage> framesOf(const QString& video, const std::vector<double>& times, QSize size, QString* error)
{
    std::vector<QImage> out;
    VE_SNAPSHOT job = rdVEMediaSnapshotOpen(QFile::encodeName(video).constData());
    if (!job) {
        *error = QStringLiteral("%1 could not be opened").arg(video);
        return out;
    }
    for (double t : times) {
        std::vector<uint8_t> bgra(size_t(size.width()) * size_t(size.height()) * 4);
        if (rdVEMediaSnapshotBGRA(job, 1, std::llround(t * 1000000.0), size.width(), size.height(), bgra.data()) <= 0) {
            *error = QStringLiteral("%1 has no frame at %2 s").arg(video).arg(t, 0, 'f', 2);
            break;
        }
        out.push_back(rwtest::pictureOf(bgra, size.width(), size.height()));
    }
    rdVEMediaSnapshotClose(job);
    return out;
}

double lengthOf(const QString& video)
{
    int64_t us = 0;
    VE_AUDIO_INFO audio{};
    VE_VIDEO_INFO picture{};
    return rdVEGetMediaInfoLite(QFile::encodeName(video).constData(), &us, &audio, &picture) == RDVE_OK ? us / 1e6 : -1;
}

} // namespace

std::optional<Failure> Session::checkRenderCommand(int index)
{
    Spent spent("checkRenderCommand");
    if (skipped(QStringLiteral("render")) || timeline->allMaterialViews().isEmpty())
        return std::nullopt;
    const QString folder = m_folder + QStringLiteral("/render");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    KFExportModel m = exportSettings();
    m.r = QString::number(kRenderFps);
    const QString dialogFile = folder + QStringLiteral("/dialog.mp4");
    const QString commandFile = folder + QStringLiteral("/command.mp4");

    // The dialog's export of the open project, as its run makes it.
    std::optional<Spent> part(std::in_place, "render: the dialog's export");
    KFExportRender::Composition built =
        KFExportRender::build(hub->bottomMainView()->trackMainView()->materialViewDic(), m, true);
    if (!built.handle)
        return Failure{QStringLiteral("render"), index, QStringLiteral("the dialog's export was not made: %1").arg(built.failure)};
    KFExportRender::setOutput(built.handle, dialogFile, m, true, true);
    int result = rdVEEditMediaInit(built.handle);
    if (result == RDVE_OK)
        result = rdVEEditMedia(built.handle);
    rdVEVirtualVideoDestory(built.handle);
    if (result != RDVE_OK)
        return Failure{QStringLiteral("render"), index, QStringLiteral("the dialog's export failed (%1)").arg(result)};

    // The saved file by the render command: a fresh process without a display.
    part.emplace("render: the command");
    QProcess render;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    render.setProcessEnvironment(env);
    render.setProcessChannelMode(QProcess::MergedChannels);
    render.start(QStringLiteral(RW_RENDER_BIN),
                 {QStringLiteral("--size"), m.s(), QStringLiteral("--fps"), m.r, m_projectFile, commandFile});
    if (!render.waitForFinished(180000)) {
        render.kill();
        render.waitForFinished();
        return Failure{QStringLiteral("render"), index, QStringLiteral("the render command did not end within 3 min")};
    }
    const QString said = QString::fromUtf8(render.readAll()).trimmed().right(600);
    if (render.exitStatus() != QProcess::NormalExit || render.exitCode() != 0)
        return Failure{QStringLiteral("render"), index,
                       QStringLiteral("the render command ended with %1: %2").arg(render.exitCode()).arg(said)};
    // A render that leaves something out says so even when it writes the file.
    if (said.contains(QStringLiteral("without")) || said.contains(QStringLiteral("不含")))
        return Failure{QStringLiteral("render"), index, QStringLiteral("the render command left sources out: %1").arg(said)};

    part.emplace("render: decoding");
    const double dialogLength = lengthOf(dialogFile), commandLength = lengthOf(commandFile);
    if (std::abs(dialogLength - commandLength) > 1.5 / kRenderFps)
        return Failure{QStringLiteral("render"), index,
                       QStringLiteral("the dialog's export lasts %1 s, the render command's %2 s")
                           .arg(dialogLength, 0, 'f', 2)
                           .arg(commandLength, 0, 'f', 2)};
    std::vector<double> at;
    for (double t : checkTimes()) {
        const double mid = (std::floor(t * kRenderFps + 1e-6) + 0.5) / kRenderFps;
        if ((at.empty() || mid > at.back()) && mid < dialogLength)
            at.push_back(mid);
    }
    QString error;
    const QSize size(int(m.width), int(m.height));
    const auto fromDialog = framesOf(dialogFile, at, size, &error);
    const auto fromCommand = framesOf(commandFile, at, size, &error);
    if (!error.isEmpty())
        return Failure{QStringLiteral("render"), index, error};
    return comparePictures(QStringLiteral("render"), QStringLiteral("the render command against the dialog's export"), index, at,
                           fromCommand, fromDialog, rwtest::kSameBlockDb, true);
}

} // namespace editfuzz
