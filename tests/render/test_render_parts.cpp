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
