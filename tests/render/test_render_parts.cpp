// The parts of a render split across processes: what each records of itself, the join
// that takes only the parts of one render, whole and in order, and a resumed render that
// keeps a part already there.
#include "ExportRuns.h"
#include "RenderTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace rendertest;

namespace {

QString folder() { return rwtest::makeTempDir(QStringLiteral("parts")); }

// The parts of one 2 s render in 4 segments at 160x90, its sound, and strays: a segment of
// the same render at another size, one of another project, one in another container, and a
// whole render. Made once for the tests of this file.
struct Parts {
    QString dir, project;
    QStringList segments; // 1 … 4
    QString sound, otherSize, otherProject, otherContainer, whole;
    bool ok = false;
};

const Parts& parts()
{
    static const Parts made = [] {
        Parts p;
        p.dir = folder();
        p.project = p.dir + "/p.pve";
        const QString other = p.dir + "/other.pve";
        // The other project differs from the first by its caption alone.
        if (!saveProject(p.project, 2, false) || !saveProject(other, 2, true))
            return p;
        const auto renders = [&](const QStringList& args) { return render(args).status == 0; };
        for (int k = 1; k <= 4; ++k) {
            p.segments << p.dir + QStringLiteral("/part%1.mp4").arg(k);
            if (!renders({"--size", "160x90", "--segment", QStringLiteral("%1/4").arg(k), p.project, p.segments.last()}))
                return p;
        }
        p.sound = p.dir + "/sound.mp4";
        p.otherSize = p.dir + "/big2.mp4";
        p.otherProject = p.dir + "/other2.mp4";
        p.otherContainer = p.dir + "/part2.mkv";
        p.whole = p.dir + "/whole.mp4";
        p.ok = renders({"--audio-only", p.project, p.sound})
            && renders({"--size", "320x180", "--segment", "2/4", p.project, p.otherSize})
            && renders({"--size", "160x90", "--segment", "2/4", other, p.otherProject})
            && renders({"--size", "160x90", "--segment", "2/4", p.project, p.otherContainer})
            && renders({"--size", "160x90", p.project, p.whole});
        return p;
    }();
    return made;
}

QJsonObject jsonOf(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

} // namespace

TEST(RenderParts, TheJoinRefusesWhatIsNotOneRenderWholeAndInOrder)
{
    const Parts& p = parts();
    ASSERT_TRUE(p.ok);
    const QStringList& s = p.segments;
    const struct {
        const char* what;
        QStringList given; // picture parts, then the sound
        QStringList says;
    } cases[] = {
        {"a middle part left out", {s[0], s[2], s[3], p.sound}, {"segment 2 of 4 is missing"}},
        {"parts out of order", {s[0], s[2], s[1], s[3], p.sound}, {"out of order", "part3.mp4"}},
        {"one part four times", {s[0], s[0], s[0], s[0], p.sound}, {"given 4 times", "segment 3 of 4 is missing"}},
        {"a part at other settings", {s[0], p.otherSize, s[2], s[3], p.sound}, {"other settings", "big2.mp4", "320x180"}},
        {"a part of another project", {s[0], p.otherProject, s[2], s[3], p.sound}, {"another project", "other2.mp4"}},
        {"a part in another container", {s[0], p.otherContainer, s[2], s[3], p.sound}, {"another container", "part2.mkv"}},
        {"no sound last", {s[0], s[1], s[2], s[3], s[3]}, {"part4.mp4", "not its sound"}},
        {"the sound among the pictures", {p.sound, s[1], s[2], s[3], p.sound}, {"sound.mp4", "goes last"}},
        {"a file that is no part", {s[0], p.whole, s[2], s[3], p.sound}, {"not parts of a render", "whole.mp4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString out = p.dir + "/joined.mp4";
        const Outcome r = render(QStringList{"--join", out} + c.given);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        for (const QString& said : c.says)
            EXPECT_TRUE(r.err.contains(said)) << said.toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(QDir(p.dir).entryList({".joined*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The parts of one render, in order, make its file.
    const QString joined = p.dir + "/good.mp4";
    const Outcome good = render(QStringList{"--join", joined} + s + QStringList{p.sound});
    ASSERT_EQ(good.status, 0) << good.err.toStdString();
    EXPECT_EQ(frameCount(joined), 50);
    EXPECT_EQ(soundDigest(joined), soundDigest(p.whole));
}

TEST(RenderParts, TheJoinTellsItsProgressAndFailuresAsJson)
{
    const Parts& p = parts();
    ASSERT_TRUE(p.ok);
    const QString out = p.dir + "/json.mp4";
    const Outcome good = render(QStringList{"--join", "--progress", "json", out} + p.segments + QStringList{p.sound});
    ASSERT_EQ(good.status, 0) << good.err.toStdString();
    const QStringList lines = good.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << good.err.toStdString();
    for (const QString& line : lines)
        EXPECT_FALSE(jsonOf(line).isEmpty()) << line.toStdString();
    EXPECT_EQ(jsonOf(lines.first()).value("event"), "progress");
    EXPECT_EQ(jsonOf(lines.first()).value("frames").toInt(), 50);
    EXPECT_EQ(jsonOf(lines.at(lines.size() - 2)).value("percent").toDouble(), 100);
    EXPECT_EQ(jsonOf(lines.last()).value("event"), "done");
    EXPECT_EQ(jsonOf(lines.last()).value("status").toInt(), 0);

    // Failures are JSON too: a part that is not there, a set with a gap.
    const struct {
        QStringList given;
        int status;
        const char* says;
    } failures[] = {
        {{p.segments[0], p.dir + "/none.mp4", p.sound}, 4, "none.mp4"},
        {{p.segments[0], p.segments[2], p.segments[3], p.sound}, 2, "segment 2 of 4 is missing"},
    };
    for (const auto& f : failures) {
        const Outcome r = render(QStringList{"--join", "--progress", "json", p.dir + "/failed.mp4"} + f.given);
        EXPECT_EQ(r.status, f.status) << r.err.toStdString();
        const QStringList told = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(told.size(), 1) << r.err.toStdString();
        const QJsonObject end = jsonOf(told.first());
        EXPECT_EQ(end.value("event"), "end");
        EXPECT_EQ(end.value("status").toInt(), f.status);
        EXPECT_TRUE(QJsonDocument(end).toJson().contains(f.says)) << r.err.toStdString();
    }
}

TEST(RenderParts, AResumedRenderKeepsAPartThatIsAlreadyThere)
{
    const QString dir = folder();
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    const QString part = dir + "/part1.mp4";
    const QStringList args{"--resume", "--size", "160x90", "--segment", "1/2", project, part};
    ASSERT_EQ(render(args).status, 0);
    const QByteArray first = exporttest::contents(part);
    ASSERT_FALSE(first.isEmpty());

    // Already there: kept, not rendered again.
    const Outcome kept = render(args);
    EXPECT_EQ(kept.status, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.err.contains("segment 1 of 2") && kept.err.contains("kept")) << kept.err.toStdString();
    EXPECT_FALSE(kept.err.contains("progress")) << kept.err.toStdString();

    // Not this part, or not whole: rendered again.
    const struct {
        const char* what;
        std::function<void()> change;
        QStringList args;
    } cases[] = {
        {"other settings", [] {}, {"--resume", "--size", "320x180", "--segment", "1/2", project, part}},
        {"another segment", [] {}, {"--resume", "--size", "160x90", "--segment", "1/3", project, part}},
        {"cut short", [&] { QFile::resize(part, QFileInfo(part).size() / 2); }, args},
        {"the project changed", [&] { ASSERT_TRUE(saveProject(project, 3, false)); }, args},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(part);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(first); // the part as first rendered, then changed
        }
        c.change();
        const Outcome r = render(c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("kept")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("progress 100.0%")) << r.err.toStdString();
    }
    // Without --resume a part is rendered whatever is there.
    const Outcome again = render(QStringList(args.mid(1)));
    EXPECT_TRUE(again.err.contains("progress 100.0%")) << again.err.toStdString();
    // --resume is for parts.
    EXPECT_EQ(render({"--resume", project, dir + "/whole.mp4"}).status, 2);
}

namespace {

// A project of one clip, `clip` (copied beside it as clip.mp4, whose path the project
// holds), 2 s long with its sound. Answers the copy's path, empty when it was not made.
QString saveClipProject(const QString& project, const QString& clip)
{
    const QString copy = QFileInfo(project).absolutePath() + "/clip.mp4";
    QFile::remove(copy);
    if (!QFile::copy(clip, copy))
        return {};
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto item = rwtest::trackItem(KFMaterialTypeVideo, copy, 0, 0, 2);
    item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                          {{QStringLiteral("0"), {item}}})
                   .ok
               ? copy
               : QString();
}

// Puts `with` in place of `file`, as a user replacing a media file does.
bool replaceFile(const QString& file, const QString& with)
{
    return QFile::remove(file) && QFile::copy(with, file);
}

bool rendered(const Outcome& r) { return r.status == 0 && r.err.contains("progress 100.0%") && !r.err.contains("kept"); }
bool kept(const Outcome& r) { return r.status == 0 && r.err.contains("kept"); }

} // namespace

TEST(RenderParts, ASpanOfTheSoundIsNeitherTheWholeSoundNorJoined)
{
    const Parts& p = parts();
    ASSERT_TRUE(p.ok);
    const QString dir = folder();
    const QString sound = dir + "/sound.mp4";
    ASSERT_EQ(render({"--audio-only", "--from", "0.5", "--to", "1", p.project, sound}).status, 0);
    ASSERT_NEAR(duration(sound), 0.5, 0.05);

    // The join refuses it by what it is; nothing is written.
    const QString out = dir + "/joined.mp4";
    const Outcome joined = render(QStringList{"--join", out} + p.segments + QStringList{sound});
    EXPECT_EQ(joined.status, 2) << joined.err.toStdString();
    EXPECT_TRUE(joined.err.contains("sound.mp4") && joined.err.contains("from 0.5 s to 1 s")) << joined.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));

    // The whole sound, resumed over it, is rendered whole, and then kept.
    const QStringList whole{"--resume", "--audio-only", p.project, sound};
    const Outcome again = render(whole);
    EXPECT_TRUE(rendered(again)) << again.err.toStdString();
    EXPECT_NEAR(duration(sound), 2.0, 0.05);
    EXPECT_EQ(soundDigest(sound), soundDigest(p.sound));
    EXPECT_TRUE(kept(render(whole)));
}

TEST(RenderParts, ACutOrDamagedPartIsNeitherKeptNorJoined)
{
    const QString dir = folder();
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    // Cut to 60 % (Matroska reads as a shorter file, its duration still right), or with
    // zeroed bytes in its middle (the packets are all there).
    const auto cut = [](const QString& f) { return QFile::resize(f, QFileInfo(f).size() * 6 / 10); };
    const auto zeroed = [](const QString& f) {
        QFile file(f);
        if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size() / 2))
            return false;
        return file.write(QByteArray(int(std::min<qint64>(4096, file.size() / 8)), '\0')) > 0;
    };
    const struct {
        const char* ext;
        std::function<bool(const QString&)> damage;
    } cases[] = {{"mkv", cut}, {"mp4", zeroed}, {"mkv", zeroed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        QStringList segments;
        for (int k = 1; k <= 3; ++k)
            segments << dir + QStringLiteral("/part%1.%2").arg(k).arg(c.ext);
        const QString sound = dir + "/sound." + c.ext;
        const auto segmentArgs = [&](int k) {
            return QStringList{"--resume", "--size", "160x90", "--segment", QStringLiteral("%1/3").arg(k), project,
                               segments[k - 1]};
        };
        for (int k = 1; k <= 3; ++k)
            ASSERT_EQ(render(segmentArgs(k)).status, 0);
        ASSERT_EQ(render({"--audio-only", project, sound}).status, 0);
        const int frames = frameCount(segments[1]);
        ASSERT_TRUE(c.damage(segments[1]));

        const QString out = dir + "/joined." + c.ext;
        QFile::remove(out);
        const Outcome joined = render(QStringList{"--join", out} + segments + QStringList{sound});
        EXPECT_EQ(joined.status, 4) << joined.err.toStdString();
        EXPECT_TRUE(joined.err.contains("part2." + QString(c.ext))) << joined.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));

        const Outcome resumed = render(segmentArgs(2));
        EXPECT_TRUE(rendered(resumed)) << resumed.err.toStdString();
        EXPECT_EQ(frameCount(segments[1]), frames);
        EXPECT_TRUE(kept(render(segmentArgs(1))));
        const Outcome good = render(QStringList{"--join", out} + segments + QStringList{sound});
        EXPECT_EQ(good.status, 0) << good.err.toStdString();
        EXPECT_EQ(frameCount(out), 50);
    }
}

TEST(RenderParts, APartIsProvenWhereItIsMadeAndItsPacketsAreCheckedAtTheJoin)
{
    const Parts& p = parts();
    ASSERT_TRUE(p.ok);
    const auto recordOf = [](const QString& path) {
        return tool(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format_tags=reelwright_part", "-of",
                                                "default=nw=1:nk=1", path})
            .trimmed();
    };
    // Its render decoded it and recorded the digest of its packets.
    const QJsonObject record = jsonOf(recordOf(p.segments[0]));
    EXPECT_EQ(record.value("segment").toInt(), 1);
    EXPECT_EQ(record.value("packets").toString().size(), 64) << recordOf(p.segments[0]).toStdString();

    // Changed after it was made in a way that still decodes with the frames its record
    // states: encoded again at another quality, its record kept.
    const QString dir = folder();
    const QString changedPart = dir + "/changed.mp4";
    int status = -1;
    tool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", p.segments[0], "-map", "0", "-c:v", "libx264", "-crf", "40",
                                    "-map_metadata", "0", "-movflags", "use_metadata_tags", changedPart},
         &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(recordOf(changedPart), recordOf(p.segments[0]));
    ASSERT_EQ(frameCount(changedPart), 12);
    for (const QString& changed : {changedPart}) {
        SCOPED_TRACE(changed.toStdString());
        const QString out = dir + "/joined.mp4";
        const Outcome r = render(QStringList{"--join", out, changed} + p.segments.mid(1) + QStringList{p.sound});
        EXPECT_EQ(r.status, 4) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QFileInfo(changed).fileName()) && r.err.contains("changed after it was made"))
            << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST(RenderParts, APartOfOtherSourcesIsRenderedAgainAndNotJoined)
{
    const QString dir = folder();
    const QString project = dir + "/p.pve";
    const QString clip = saveClipProject(project, rwtest::makeTestVideo(2, 320, 180, 25, true));
    ASSERT_FALSE(clip.isEmpty());
    const QString other = rwtest::makeGradientVideo(2, 320, 180, 25, true);
    const QString part1 = dir + "/part1.mp4", part2 = dir + "/part2.mp4", sound = dir + "/sound.mp4";
    const auto segment = [&](int k, const QString& part, const QStringList& more = {}) {
        return render(QStringList{"--resume", "--size", "160x90", "--segment", QStringLiteral("%1/2").arg(k)} + more
                      + QStringList{project, part});
    };
    ASSERT_EQ(segment(1, part1).status, 0);
    ASSERT_EQ(render({"--audio-only", project, sound}).status, 0);

    // The clip replaced between the renders: the old part is rendered again, and the
    // join refuses old and new together.
    ASSERT_TRUE(replaceFile(clip, other));
    const QByteArray old1 = exporttest::contents(part1);
    ASSERT_EQ(segment(2, part2).status, 0);
    const Outcome joined = render({"--join", dir + "/out.mp4", part1, part2, sound});
    EXPECT_EQ(joined.status, 2) << joined.err.toStdString();
    EXPECT_TRUE(joined.err.contains("other media files") && joined.err.contains("part2.mp4")) << joined.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/out.mp4"));
    EXPECT_TRUE(rendered(segment(1, part1)));
    EXPECT_NE(exporttest::contents(part1), old1);
    EXPECT_TRUE(kept(segment(1, part1)));

    // Rendered while the clip was missing, then the clip put back: rendered again.
    ASSERT_TRUE(QFile::rename(clip, clip + ".away"));
    const Outcome black = segment(1, part1, {"--allow-missing"});
    EXPECT_TRUE(rendered(black)) << black.err.toStdString();
    EXPECT_TRUE(kept(segment(1, part1, {"--allow-missing"})));
    ASSERT_TRUE(QFile::rename(clip + ".away", clip));
    EXPECT_TRUE(rendered(segment(1, part1, {"--allow-missing"})));
}
