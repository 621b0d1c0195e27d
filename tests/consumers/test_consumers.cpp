// One saved project, one picture: each project of the corpus is built in the
// running editor and saved, then rendered by every consumer of the saved file:
//   editor    the export dialog of the editor the project was built in,
//   reopened  the export dialog of an editor started afresh on the file, no panel opened,
//   command   reelwright-render in a process without a display.
// The three files, made at the dialog's standard size, agree frame for frame in
// blocks of 32 x 32 pixels (each at least kSameFile dB), their sound window by
// window within kSameSound dB; the command run twice writes the same bytes. The
// preview agrees with each consumer at three times of the project: for that each
// renders again at the preview's own size, so that nothing is scaled (a caption
// drawn large and scaled down differs from one drawn small by as much as a missing
// caption does); blocks at least kLikePreview dB over brightness and 2 x 2 colour,
// as a video file keeps them. The preview's sound (the player's own mixer, at its
// rate) agrees with each file's in every 100 ms window: level, where each item
// starts and ends, pitch (rwtest::comparePreviewWithFile).
//
// Each project prints its figures: the worst block of each pair of files, the
// sound's largest difference, the preview's worst block against each file. With
// RW_CONSUMERS_DUMP set to a folder, the files, the preview's pictures and the
// frames that hold the worst blocks are kept there.
#include "ConsumerRuns.h"
#include "CorpusSession.h"
#include "FrameBlocks.h"
#include "SoundCompare.h"
#include "VEMediaManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kSameFile = rwtest::kSameBlockDb;
constexpr double kSameSound = 0.5;
constexpr double kLikePreview = 28.0;
// A look shows when some block of the picture with it is this far below alike: the
// smallest look of the corpus (a small face smoothed at its least) differs by about 30 dB
// in its worst block, two frames of a still without a look by 40 dB and more.
constexpr double kLookShows = 35.0;

struct Consumer {
    const char* name;
    QString file;
    QString failure; // why no file was made
    rwtest::DecodedVideo video;
    rwtest::SoundLevels sound;
};

// The figures of one project, printed however the test ends.
struct Figures {
    QString project;
    QStringList lines;
    QElapsedTimer clock;
    qint64 lapStart = 0;
    Figures(const QString& name) : project(name) { clock.start(); }
    // The seconds since the last lap, for where a project's time goes.
    QString lap()
    {
        const qint64 now = clock.elapsed();
        return QString::number((now - std::exchange(lapStart, now)) / 1000.0, 'f', 1);
    }
    ~Figures()
    {
        std::printf("%s (%.0f s to check)\n  %s\n", qPrintable(project), clock.elapsed() / 1000.0,
                    qPrintable(lines.join(QStringLiteral("\n  "))));
    }
};

QByteArray readWhole(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dumpFolder(const QString& project)
{
    const QString dump = qEnvironmentVariable("RW_CONSUMERS_DUMP");
    if (dump.isEmpty())
        return QString();
    const QString dir = dump + QLatin1Char('/') + project;
    QDir().mkpath(dir);
    return dir;
}

class Consumers : public corpus::Session, public ::testing::WithParamInterface<std::string> {
protected:
    void checkEveryConsumer(const corpus::Recipe& recipe, Figures& figures);
};

TEST_P(Consumers, DrawTheSavedProjectAlike)
{
    const corpus::Recipe recipe = corpus::readRecipe(corpus::recipePath(QString::fromStdString(GetParam())));
    ASSERT_TRUE(recipe.error.isEmpty()) << recipe.error.toStdString();
    SCOPED_TRACE(recipe.summary.toStdString());
    Figures figures(recipe.name);
    checkEveryConsumer(recipe, figures);
}

void Consumers::checkEveryConsumer(const corpus::Recipe& recipe, Figures& figures)
{
    consumers::installExportOpener();
    start(recipe);
    const QString built = build(recipe);
    ASSERT_TRUE(built.isEmpty()) << built.toStdString();
    const QString dir = rwtest::makeTempDir(recipe.name);
    const QString project = dir + QLatin1Char('/') + recipe.name + QStringLiteral(".pve");
    ASSERT_TRUE(save(project));
    if (qEnvironmentVariableIsSet("RW_DEBUG_ITEMS"))
        for (const auto& row : hub->bottomMainView()->trackMainView()->materialViewDic())
            for (const auto& item : row)
                std::printf("ITEM %s origin %.6f left %.6f right %.6f total %.6f speed %g reverse %d %s\n", qPrintable(QFileInfo(item->filePath()).fileName()),
                            item->mediaOriginTime(), item->mediaLeftTime(), item->mediaRightTime(), item->mediaTotalTime(),
                            item->media()->videoSpeed(), int(item->media()->isReverse()), qPrintable(item->media()->reversePath()));
    std::vector<QImage> shown;
    for (double t : recipe.previewTimes) {
        shown.push_back(consumers::previewPicture(hub, t));
        ASSERT_FALSE(shown.back().isNull()) << "the preview showed no frame at " << t << " s";
    }
    // The files at the dialog's standard size, set against each other; the same
    // consumers again at the preview's own size, set against the preview.
    const QSize size = consumers::fullSize(shown.front().size());
    const QSize small = consumers::outputSize(shown.front().size());
    figures.lines << QStringLiteral("%1 s of film at %2 x %3 (and %4 x %5 for the preview), built and previewed in %6 s")
                         .arg(length()).arg(size.width()).arg(size.height()).arg(small.width()).arg(small.height())
                         .arg(figures.lap());
    auto renderAll = [&](QSize at, const QString& suffix) {
        std::vector<Consumer> out{{"editor", dir + QStringLiteral("/editor%1.mp4").arg(suffix), {}, {}, {}},
                                  {"reopened", dir + QStringLiteral("/reopened%1.mp4").arg(suffix), {}, {}, {}},
                                  {"command", dir + QStringLiteral("/command%1.mp4").arg(suffix), {}, {}, {}}};
        out[0].failure = consumers::exportFromEditor(window, out[0].file, at);
        QString laps = figures.lap();
        out[1].failure = consumers::exportFromReopenedEditor(project, out[1].file, at);
        laps += QLatin1Char('/') + figures.lap();
        out[2].failure = consumers::renderWithCommand(project, out[2].file, at);
        figures.lines << QStringLiteral("rendered at %1 x %2 in %3/%4 s")
                             .arg(at.width()).arg(at.height()).arg(laps, figures.lap());
        for (Consumer& c : out) {
            EXPECT_TRUE(c.failure.isEmpty()) << c.name << " at " << at.width() << "x" << at.height() << ": "
                                             << c.failure.toStdString();
            if (!c.failure.isEmpty())
                figures.lines << QStringLiteral("%1: %2").arg(QLatin1String(c.name), c.failure.section(QLatin1Char('\n'), 0, 0));
        }
        return out;
    };
    std::vector<Consumer> all = renderAll(size, QString());
    // One project, one build: the same file every time. The command again, in a
    // fresh process, byte for byte (threads racing, memory read before it is
    // written or the clock would each show here first).
    const QString again = dir + QStringLiteral("/command-again.mp4");
    const QString againFailure = consumers::renderWithCommand(project, again, size);
    EXPECT_TRUE(againFailure.isEmpty()) << "command again: " << againFailure.toStdString();
    if (all[2].failure.isEmpty() && againFailure.isEmpty()) {
        const bool same = readWhole(all[2].file) == readWhole(again);
        figures.lines << QStringLiteral("command/command again: %1 (%2 s)")
                             .arg(same ? QStringLiteral("the same bytes") : QStringLiteral("different files"), figures.lap());
        EXPECT_TRUE(same) << "two renders of the project by the command differ: "
                          << rwtest::compareVideos(rwtest::decodeVideo(all[2].file), rwtest::decodeVideo(again)).text().toStdString();
    }
    for (Consumer& c : all) {
        if (!c.failure.isEmpty())
            continue;
        c.video = rwtest::decodeVideo(c.file);
        c.sound = rwtest::soundLevels(c.file);
        EXPECT_TRUE(c.video.ok()) << c.video.error.toStdString();
        EXPECT_EQ(c.video.width, size.width()) << c.name;
    }
    figures.lines << QStringLiteral("decoded in %1 s").arg(figures.lap());
    std::vector<Consumer*> made;
    for (Consumer& c : all)
        if (c.failure.isEmpty() && c.video.ok())
            made.push_back(&c);
    // A file holds no picture between its frames: a preview time off the film's
    // frame grid would set the preview against an earlier instant.
    for (const Consumer* c : made)
        for (double t : recipe.previewTimes)
            EXPECT_NEAR(t * c->video.fps, std::round(t * c->video.fps), 1e-6)
                << "the preview time " << t << " s is between two of the film's frames (" << c->video.fps << " a second)";
    std::vector<Consumer> forPreview = renderAll(small, QStringLiteral("-preview"));

    const QString dump = dumpFolder(recipe.name);
    auto keepFrame = [&](const Consumer& c, int frame, const QString& why) {
        if (!dump.isEmpty() && frame >= 0 && frame < int(c.video.frames.size()))
            c.video.frames[size_t(frame)].save(
                QStringLiteral("%1/%2-frame%3-%4.png").arg(dump, QLatin1String(c.name)).arg(frame).arg(why));
    };

    // Each file against each other one, frame for frame, and their sound.
    for (size_t i = 0; i < made.size(); ++i)
        for (size_t j = i + 1; j < made.size(); ++j) {
            const Consumer &a = *made[i], &b = *made[j];
            const QString pair = QStringLiteral("%1/%2").arg(QLatin1String(a.name), QLatin1String(b.name));
            const rwtest::VideoDifference d = rwtest::compareVideos(a.video, b.video);
            figures.lines << QStringLiteral("%1 picture: %2").arg(pair, d.text());
            EXPECT_TRUE(d.comparable() && d.worst() >= kSameFile) << pair.toStdString() << ": " << d.text().toStdString();
            if (d.comparable() && d.worst() < kSameFile) {
                keepFrame(a, d.frame, QString(pair).replace(QLatin1Char('/'), QLatin1Char('-')));
                keepFrame(b, d.frame, QString(pair).replace(QLatin1Char('/'), QLatin1Char('-')));
            }
            const rwtest::SoundDifference s = rwtest::compareSound(a.sound, b.sound);
            figures.lines << QStringLiteral("%1 sound: %2").arg(pair, s.text());
            EXPECT_TRUE(s.problem.isEmpty() && s.worstDb <= kSameSound) << pair.toStdString() << " sound: " << s.text().toStdString();
        }

    // The preview's sound, mixed by the player's own mixer at its rate, against each
    // file's: every 100 ms window as loud, every item starting and ending at the same
    // time, the same pitch.
    const VE_COMPOSITION previewed = VEMediaManager::shareVirualVideo().hVirualVideo();
    for (const Consumer* c : made) {
        const rwtest::SoundComparison d = rwtest::comparePreviewWithFile(previewed, c->file);
        figures.lines << QStringLiteral("preview/%1 sound: %2").arg(QLatin1String(c->name), d.text());
        EXPECT_TRUE(d.alike()) << "the preview's sound against " << c->name << ": " << d.text().toStdString();
    }

    // The preview against each file, at the preview's own size.
    for (size_t k = 0; k < shown.size() && !dump.isEmpty(); ++k)
        shown[k].save(QStringLiteral("%1/preview-%2.png").arg(dump).arg(recipe.previewTimes[k]));
    for (const Consumer& c : forPreview) {
        if (!c.failure.isEmpty())
            continue;
        // The files of the preview's own size are set against it as decoded; the
        // odd pixel a preview of odd size has more is scaled away.
        const std::vector<QImage> frames = rwtest::decodeFramesAt(
            c.file, recipe.previewTimes, small == shown.front().size() ? QSize() : shown.front().size());
        for (size_t k = 0; k < shown.size(); ++k) {
            const double t = recipe.previewTimes[k];
            const QImage frame = k < frames.size() ? frames[k] : QImage();
            EXPECT_FALSE(frame.isNull()) << c.name << " has no frame at " << t << " s";
            const rwtest::BlockDifference d =
                rwtest::compareBlocks(rwtest::withColourOf2x2(shown[k]), rwtest::withColourOf2x2(frame));
            figures.lines << QStringLiteral("preview/%1 at %2 s: %3").arg(QLatin1String(c.name)).arg(t).arg(d.text());
            EXPECT_TRUE(d.comparable && d.worst >= kLikePreview)
                << "the preview at " << t << " s against " << c.name << ": " << d.text().toStdString();
            if (!dump.isEmpty() && !frame.isNull())
                frame.save(QStringLiteral("%1/%2-%3.png").arg(dump, QLatin1String(c.name)).arg(t));
        }
    }

    // A look drawn at all: a consumer that leaves it out everywhere would agree.
    for (const corpus::LookCheck& l : recipe.looks)
        for (const Consumer* c : made) {
            const QImage *with = c->video.frameAt(l.with), *without = c->video.frameAt(l.without);
            ASSERT_TRUE(with && without) << c->name << " has no frame at " << l.with << " or " << l.without << " s";
            const rwtest::BlockDifference d = rwtest::compareBlocks(*with, *without);
            figures.lines << QStringLiteral("%1 at %2 s against %3 s: %4").arg(QLatin1String(c->name)).arg(l.with).arg(l.without).arg(d.text());
            EXPECT_LT(d.worst, kLookShows) << c->name << ": the picture at " << l.with << " s shows no look against "
                                           << l.without << " s";
        }

    // A stretch as loud as its source.
    for (const corpus::LoudnessCheck& l : recipe.loudness) {
        const rwtest::SoundLevels source = rwtest::soundLevels(corpus::madeMedium(l.source));
        ASSERT_TRUE(source.ok()) << source.error.toStdString();
        const double own = source.levelOver(0, l.to - l.from);
        for (const Consumer* c : made) {
            const double level = c->sound.levelOver(l.from, l.to);
            figures.lines << QStringLiteral("%1 sound %2-%3 s: %4 dB against its source")
                                 .arg(QLatin1String(c->name)).arg(l.from).arg(l.to).arg(level - own, 0, 'f', 1);
            EXPECT_NEAR(level, own, l.tolerance) << c->name << ": the sound from " << l.from << " to " << l.to << " s";
        }
    }

    if (!dump.isEmpty())
        for (const Consumer* c : made)
            QFile::copy(c->file, QStringLiteral("%1/%2.mp4").arg(dump, QLatin1String(c->name)));
}

std::vector<std::string> corpusNames()
{
    std::vector<std::string> out;
    for (const QString& name : corpus::recipeNames())
        out.push_back(name.toStdString());
    return out;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Consumers, ::testing::ValuesIn(corpusNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The editor started afresh on a saved project, as a second start by the same
// user: the file opened, nothing but the export dialog touched. Runs only as
// the child the reopened consumer starts.
class ReopenedEditor : public apptest::TextShellTest {
protected:
    void SetUp() override
    {
        // The home folders before anything of the editor reads them.
        order = consumers::reopenOrder();
        TextShellTest::SetUp();
    }
    consumers::ReopenOrder order;
};

TEST_F(ReopenedEditor, ExportsTheSavedProject)
{
    if (order.project.isEmpty())
        GTEST_SKIP() << "started by the reopened consumer only";
    VECompositionBuilder::setResourceFolders({QStringLiteral(RW_EDITOR_RESOURCES "/Images/MediaMask/detail")});
    consumers::installExportOpener();
    AppDelegate* d = delegate();
    d->launch({order.project});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 60000));
    d->mainWC()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
    const QString why = consumers::exportFromEditor(d->mainWC(), order.output, order.size);
    EXPECT_TRUE(why.isEmpty()) << why.toStdString();
}

} // namespace
