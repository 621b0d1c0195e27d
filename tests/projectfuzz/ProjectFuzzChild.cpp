#include "ProjectFuzzChild.h"

#include "../common/BlockCompare.h"
#include "../common/FrameBlocks.h"
#include "../common/FuzzChildren.h"
#include "../common/SoundCompare.h"
#include "../consumers/ConsumerRuns.h"
#include "../consumers/CorpusSession.h"
#include "../material/LocalMaterialServer.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFTrackMainView.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "BaseVideoView.h"
#include "MainAPI.h"
#include "UnpackUtil.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace projectfuzz {

namespace {

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

double lengthOf(const QString& video)
{
    int64_t us = 0;
    VE_AUDIO_INFO audio{};
    VE_VIDEO_INFO picture{};
    return rdVEGetMediaInfoLite(QFile::encodeName(video).constData(), &us, &audio, &picture) == RDVE_OK ? us / 1e6 : -1;
}

// A clip animation of the catalogue unpacked into `folder`: its description.
QString unpackedAnimation(const QString& name, const QString& folder)
{
    QDirIterator it(QStringLiteral(RW_SAMPLE_CATALOGUE "/mediaAnimate"), {QStringLiteral("package.zip")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString zip = it.next();
        if (QFileInfo(zip).dir().dirName() != name)
            continue;
        const QString into = folder + QStringLiteral("/animations/") + name;
        QDir().mkpath(into);
        if (!UnpackUtil::unzipArchive(zip, into))
            return QString();
        QDirIterator config(into, {QStringLiteral("config.json")}, QDir::Files, QDirIterator::Subdirectories);
        return config.hasNext() ? config.next() : QString();
    }
    return QString();
}

// The pictures (all of one size) with their colour as the render command's file
// keeps it: to 4:2:0 through the export's own converter (a box average of each
// 2 x 2 pixels' colour), back through FFmpeg's, as the file's frames are read. The
// tool's own way there (bicubic, over four rows) spreads the colour of a sharp
// coloured edge on an odd row over rows the file draws in one colour (32 dB in a
// block). Empty when they could not be converted.
std::vector<QImage> asAVideoKeepsThem(const std::vector<QImage>& pictures, const QString& folder)
{
    if (pictures.empty())
        return {};
    const QSize size = pictures.front().size();
    const int w = size.width(), h = size.height();
    if (w % 2 || h % 2)
        return {};
    const qsizetype bytes = qsizetype(w) * h * 4;
    const QString in = folder + QStringLiteral("/shown.yuv");
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        std::vector<uint8_t> y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(u.size());
        for (const QImage& p : pictures) {
            const QImage c = p.convertToFormat(QImage::Format_RGB32);
            if (c.size() != size || c.bytesPerLine() != w * 4 ||
                rdve::testing::convertToI420(c.constBits(), w, h, true, y.data(), u.data(), v.data()) != RDVE_OK)
                return {};
            for (const auto* plane : {&y, &u, &v})
                f.write(reinterpret_cast<const char*>(plane->data()), qint64(plane->size()));
        }
    }
    const QByteArray raw = rwtest::detail::rawOutput(
        {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QStringLiteral("-s"), QStringLiteral("%1x%2").arg(w).arg(h), QStringLiteral("-i"), in,
         QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra")});
    if (raw.size() != bytes * qsizetype(pictures.size()))
        return {};
    std::vector<QImage> out;
    for (size_t k = 0; k < pictures.size(); ++k)
        out.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData()) + bytes * qsizetype(k), w, h, w * 4,
                             QImage::Format_RGB32)
                          .copy());
    return out;
}

// The picture with the areas painted over alike.
QImage withoutAreas(QImage picture, const std::vector<QRect>& areas)
{
    picture = picture.convertToFormat(QImage::Format_RGB32);
    QPainter p(&picture);
    for (const QRect& r : areas)
        p.fillRect(r, Qt::black);
    return picture;
}

} // namespace

QByteArray ChildSession::resolved(QByteArray text, const QString& media, QString* why)
{
    text.replace(kMediaMark, media.toUtf8());
    // The library's packages, as a download leaves them, named as the editor saves them.
    const QString root = KFFileManager::sharedManager().netMaterialPath();
    static const QRegularExpression library(QStringLiteral("%1([a-z]+/[A-Za-z]+)").arg(QLatin1String(kLibraryMark)));
    static const QRegularExpression animation(QStringLiteral("%1([A-Za-z]+)").arg(QLatin1String(kAnimationMark)));
    QString all = QString::fromUtf8(text);
    // Each placeholder replaced where it stands (one name may begin another:
    // FadeIn, FadeInOut), the last first so that the places before stay.
    auto replaceEach = [&](const QRegularExpression& mark, const std::function<QString(const QString&)>& with) {
        std::vector<QRegularExpressionMatch> found;
        for (const auto& m : mark.globalMatch(all))
            found.push_back(m);
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            const QString by = with(it->captured(1));
            if (by.isEmpty())
                return false;
            all.replace(it->capturedStart(0), it->capturedLength(0), by);
        }
        return true;
    };
    const bool laidOut = replaceEach(library, [&](const QString& name) {
        const QString main = corpus::libraryPackage(name);
        if (main.isEmpty() || !main.startsWith(root + QLatin1Char('/'))) {
            *why = QStringLiteral("the package %1 could not be laid out (%2)").arg(name, main);
            return QString();
        }
        QString stored = QLatin1Char('*') + main.mid(root.size() + 1);
        return stored.replace(QLatin1Char('/'), QStringLiteral("\\\\"));
    }) && replaceEach(animation, [&](const QString& name) {
        const QString config = unpackedAnimation(name, m_folder);
        if (config.isEmpty())
            *why = QStringLiteral("the animation %1 could not be laid out").arg(name);
        return config;
    });
    if (!laidOut)
        return {};
    return all.toUtf8();
}

std::vector<QRect> ChildSession::captionAreas(double t, QSize size) const
{
    std::vector<QRect> out;
    for (const auto& row : m_hub->bottomMainView()->trackMainView()->materialViewDic())
        for (const auto& item : row)
            rwtest::addCaptionAreas(item.get(), t, size, &out);
    return out;
}

std::vector<double> ChildSession::checkTimes(double length) const
{
    std::vector<double> times;
    // On the render's frames inside [from, to): the first, the middle and the last.
    // The file holds the frames that begin and end within the project.
    const double lastEnd = std::floor(length * kRenderFps + 1e-6) / kRenderFps;
    auto span = [&](double from, double to) {
        to = std::min(to, lastEnd);
        const double first = std::ceil(from * kRenderFps - 1e-6), last = std::ceil(to * kRenderFps - 1e-6) - 1;
        if (last < first)
            return;
        for (double n : {first, std::floor((first + last) / 2), last})
            times.push_back(std::max(0.0, n / kRenderFps));  // never -0
    };
    for (const auto& row : m_hub->bottomMainView()->trackMainView()->materialViewDic())
        for (const auto& item : row) {
            if (!item || item->materialType() == KFMaterialTypeAudio)
                continue;
            span(item->mediaOriginTime(), item->endTimeOnTimeline());
            // A transition plays over its clip's last second.
            if (const auto& t = item->transitionModel())
                span(std::max(item->mediaOriginTime(), item->endTimeOnTimeline() - std::max(0.1, t->durationOnTimeline())),
                     item->endTimeOnTimeline());
        }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

std::optional<Failure> ChildSession::run(const QString& folder, const QString& media, const QStringList& skipped)
{
    m_folder = folder;
    QFile in(folder + QStringLiteral("/case.json"));
    if (!in.open(QIODevice::ReadOnly))
        return Failure{QStringLiteral("setup"), QStringLiteral("no case in %1").arg(folder)};
    // The clip animations' catalogue and the packages' thumbnails come from the
    // local material server; the masks lie beside the editor's binary.
    auto server = std::make_shared<rwtest::LocalMaterialServer>();
    if (server->start()) {
        qputenv(MainAPI::kServerAddressVariable, server->base().toUtf8());
        m_server = server;
    }
    VECompositionBuilder::setResourceFolders({QStringLiteral(RW_EDITOR_RESOURCES "/Images/MediaMask/detail")});
    QString why;
    const QByteArray text = resolved(in.readAll(), media, &why);
    if (text.isEmpty())
        return Failure{QStringLiteral("setup"), why};
    const QString project = folder + QStringLiteral("/project.pve");
    writeAll(project, text);

    // What the open tells the user is read and answered, as the user answers it.
    QStringList told;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&told] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible()) {
                told << box->text();
                box->accept();
            }
    });
    answer.start();
    QElapsedTimer clock;
    clock.start();
    AppDelegate* d = delegate();
    d->launch({project});
    if (!QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 60000))
        return Failure{QStringLiteral("open"), QStringLiteral("the project did not open: %1").arg(told.join(QStringLiteral("; ")))};
    d->mainWC()->activateWindow();
    (void)QTest::qWaitForWindowActive(d->mainWC(), 10000);
    m_hub = d->homeVC();
    QTest::qWait(200);
    answer.stop();
    // The window has one size in every run, whatever share of it the editor's layout
    // gives the preview: the preview is then about 426 high (a 4:3 project's 568 x 426,
    // a 16:9 one's 754 x 424), and a tall (9:16) project's 240 wide, the render
    // command's smallest side. A narrower preview was set against a file rendered 240
    // wide and squeezed back to its width, another shape: a clip kept in its
    // proportions stood a pixel taller in the file.
    QWidget* window = d->mainWC();
    QWidget* view = m_hub->videoMainView()->contentView()->trackVideoView();
    const QSize fixed(1593, 997);
    window->resize(fixed);
    (void)QTest::qWaitFor([window, fixed] { return window->size() == fixed; }, 5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    // The render command takes even sizes only: the window is made a little
    // smaller until the preview's sides are even, as the user's hand on the
    // window's edge makes them, so that the file is set against the preview unscaled.
    for (int k = 1; k <= 40 && (view->width() % 2 || view->height() % 2); ++k) {
        window->resize(window->width() - 1, window->height() - 1);
        QTest::qWait(50);
    }
    std::fprintf(stderr, "preview %d x %d (composed at %g x %g) in a window of %d x %d\n", view->width(), view->height(),
                 VEMediaManager::shareVirualVideo().videoFrameSize().width(),
                 VEMediaManager::shareVirualVideo().videoFrameSize().height(), window->width(), window->height());

    // What was opened, saved: every value of the file comes back (the preview and
    // the render command read through the same reader, so only the saved file
    // shows a value the reader drops), and the render command draws the saved
    // file as the preview drew the one opened.
    KFTrackMainView* host = m_hub->bottomMainView()->trackMainView();
    const QString saved = folder + QStringLiteral("/saved.pve");
    if (const KFProjectWriteResult w =
            KFProjectSaving::savePVEToFile(saved, host->contentView()->dataSourceArray(), host->materialViewDic());
        !w)
        return Failure{QStringLiteral("round-trip"), QStringLiteral("the opened project could not be saved: %1").arg(w.errorMessage)};
    {
        const QJsonObject given = QJsonDocument::fromJson(text).object();
        const std::optional<QJsonObject> back = readProject(saved);
        if (!back)
            return Failure{QStringLiteral("round-trip"), QStringLiteral("the saved project is no JSON object")};
        if (const auto lost = valuesNotBack(given, *back, told.join(QLatin1Char('\n')))) {
            if (!skipped.contains(QStringLiteral("round-trip")))
                return Failure{QStringLiteral("round-trip"), *lost};
            std::fprintf(stderr, "round-trip left out: %s\n", qPrintable(*lost));
        }
    }
    VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
    const double length = double(rdve::testing::compositionDuration(preview)) / 1e6;
    const std::vector<double> times = checkTimes(length);
    std::vector<QImage> shown;
    // A look elsewhere first: the picture of the first time is then one painted
    // for it at the view's last size, not what stood there before.
    if (!times.empty())
        (void)consumers::previewPicture(m_hub, times.back() > times.front() ? times.back() : times.front() + 1.0 / kRenderFps);
    for (double t : times) {
        shown.push_back(consumers::previewPicture(m_hub, t));
        if (shown.back().isNull())
            return Failure{QStringLiteral("preview"), QStringLiteral("the preview showed no frame at %1 s").arg(t)};
    }
    if (shown.empty())
        return std::nullopt;

    std::fprintf(stderr, "opened and %zu pictures taken in %lld ms\n", shown.size(), qlonglong(clock.elapsed()));
    // The render command's file at the preview's size, at a bit rate that keeps
    // the encoder's own losses well below the bar.
    const QSize size = shown.front().size();
    const QSize rendered = consumers::outputSize(size);
    const QString file = folder + QStringLiteral("/render.mp4");
    const QString failed = consumers::renderWithCommand(
        saved, file, rendered,
        {QStringLiteral("--fps"), QString::number(kRenderFps), QStringLiteral("--video-bitrate"), QStringLiteral("20000")});
    if (!failed.isEmpty())
        return Failure{QStringLiteral("render"), failed};
    std::fprintf(stderr, "rendered after %lld ms\n", qlonglong(clock.elapsed()));
    const double fileLength = lengthOf(file);
    if (std::abs(fileLength - length) > 1.5 / kRenderFps)
        return Failure{QStringLiteral("length"),
                       QStringLiteral("the preview lasts %1 s, the render command's file %2 s").arg(length, 0, 'f', 3).arg(fileLength, 0, 'f', 3)};
    const std::vector<QImage> frames = rwtest::decodeFramesAt(file, times, rendered == size ? QSize() : size);
    std::vector<QImage> kept = asAVideoKeepsThem(shown, folder);
    if (kept.size() != shown.size())
        return Failure{QStringLiteral("setup"), QStringLiteral("the preview's pictures could not be converted")};
    const QString dump = qEnvironmentVariable("RW_PROJECT_FUZZ_DUMP");
    for (size_t k = 0; k < times.size(); ++k) {
        const QImage frame = k < frames.size() ? frames[k] : QImage();
        if (frame.isNull())
            return Failure{QStringLiteral("render"), QStringLiteral("the file has no frame at %1 s").arg(times[k])};
        rwtest::BlockDifference diff = rwtest::compareBlocks(kept[k], frame);
        // Some pictures reach the preview a moment later (a blurred background, a
        // package's first frame); on a loaded machine the first look can come
        // before them. What the preview settles on is what must equal the file:
        // looked at again, from elsewhere, for up to 3 s.
        QElapsedTimer waited;
        waited.start();
        while (!(diff.comparable && diff.worst >= rwtest::kSameBlockDb) && waited.elapsed() < 3000) {
            QTest::qWait(250);
            (void)consumers::previewPicture(m_hub, times[k] == times.front() ? times.back() : times.front());
            const QImage again = consumers::previewPicture(m_hub, times[k]);
            const std::vector<QImage> converted = asAVideoKeepsThem({again}, folder);
            if (converted.size() != 1)
                break;
            shown[k] = again;
            kept[k] = converted.front();
            diff = rwtest::compareBlocks(kept[k], frame);
            if (diff.comparable && diff.worst >= rwtest::kSameBlockDb)
                std::fprintf(stderr, "the preview at %g s was late, equal after %lld ms\n", times[k],
                             qlonglong(waited.elapsed()));
        }
        if (diff.comparable && diff.worst >= rwtest::kSameBlockDb)
            continue;
        // A difference only where captions lie is named apart: a fault of how
        // captions are drawn, not of the rest of the picture.
        QString check = QStringLiteral("preview-render");
        if (diff.comparable) {
            const std::vector<QRect> areas = captionAreas(times[k], size);
            const rwtest::BlockDifference rest =
                rwtest::compareBlocks(withoutAreas(kept[k], areas), withoutAreas(frame, areas));
            if (!areas.empty() && rest.worst >= rwtest::kSameBlockDb)
                check = QStringLiteral("preview-render-caption");
        }
        if (skipped.contains(check)) {
            std::fprintf(stderr, "%s left out: at %g s %s\n", qPrintable(check), times[k], qPrintable(diff.text()));
            continue;
        }
        if (!dump.isEmpty()) {
            QDir().mkpath(dump);
            shown[k].save(QStringLiteral("%1/preview-%2.png").arg(dump).arg(times[k]));
            frame.save(QStringLiteral("%1/render-%2.png").arg(dump).arg(times[k]));
        }
        return Failure{check,
                       QStringLiteral("at %1 s (%2 x %3): %4").arg(times[k]).arg(size.width()).arg(size.height()).arg(diff.text())};
    }
    // The sound as the preview plays it (the player's own mixer, at its rate) against
    // the file's, window by window: the level, where each item starts and ends, the
    // pitch where a speed keeps it.
    const QString sound = QStringLiteral("preview-render-sound");
    // A stretch beyond half or twice the speed is made of pieces of the sound laid
    // where they fit best, which fall differently at the preview's rate and the
    // file's: such items are left out.
    rwtest::SoundTolerance tolerance;
    for (const QJsonValue line : QJsonDocument::fromJson(text).object().value(QStringLiteral("TimeLine")).toArray())
        for (const QJsonValue v : line.toObject().value(QStringLiteral("MaterialList")).toArray()) {
            const QJsonObject item = v.toObject();
            const double speed = item.value(QStringLiteral("Speed")).toDouble(1);
            if (speed < 0.5 || speed > 2)
                tolerance.unsure.push_back({item.value(QStringLiteral("StartTimeLine")).toDouble() / 1e6,
                                            item.value(QStringLiteral("EndTimeLine")).toDouble() / 1e6});
        }
    const rwtest::SoundComparison heard = rwtest::comparePreviewWithFile(preview, file, tolerance);
    std::fprintf(stderr, "%s: %s\n", qPrintable(sound), qPrintable(heard.text()));
    if (!heard.alike()) {
        if (!skipped.contains(sound))
            return Failure{sound, heard.text()};
        std::fprintf(stderr, "%s left out\n", qPrintable(sound));
    }
    return std::nullopt;
}

} // namespace projectfuzz
