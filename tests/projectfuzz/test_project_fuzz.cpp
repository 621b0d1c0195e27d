// The project-file fuzzer's runs. On every test run: each kept case and a few
// fixed seeds, one test each, each project in a child process. From `make fuzz`
// (RW_PROJECT_FUZZ_SECONDS): projects of fresh seeds for that long, each failure
// shrunk and kept in RW_PROJECT_FUZZ_KEEP.
#include "ProjectFuzzChild.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>

#include <functional>

#include <iostream>

using projectfuzz::Failure;

namespace {

// Checks the runs leave out while a fault they find is mended elsewhere; each
// entry names the fault. RW_PROJECT_FUZZ_ALL=1 checks everything.
// None at present: captions, laid out once, are compared with the rest.
const QStringList kSkippedChecks = {};

// The seeds every test run replays.
const int kFixedSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8};

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

projectfuzz::ChildOptions childOptions()
{
    static const QString media = projectfuzz::makeMedia();
    projectfuzz::ChildOptions o;
    o.media = media;
    o.dump = qEnvironmentVariable("RW_PROJECT_FUZZ_DUMP");
    if (envInt("RW_PROJECT_FUZZ_ALL", 0) == 0)
        o.skipped = kSkippedChecks;
    return o;
}

QString report(const Failure& f, const QJsonObject& project)
{
    return QStringLiteral("%1: %2\n%3").arg(f.check, f.detail, QString::fromUtf8(projectfuzz::projectText(project)));
}

const QString kKeptDir = QStringLiteral(RW_TEST_DATA_DIR "/projectfuzz");

// The kept files of the folder, or of its "open" folder (where the files of faults
// still open lie, each a known failure of the test run until it is mended).
std::vector<std::string> keptCases(const QString& under = QString())
{
    std::vector<std::string> out;
    const QString prefix = under.isEmpty() ? QString() : under + QLatin1Char('/');
    for (const QString& name :
         QDir(kKeptDir + QLatin1Char('/') + under).entryList({QStringLiteral("*.case")}, QDir::Files, QDir::Name))
        out.push_back((prefix + name.chopped(5)).toStdString());
    return out;
}

// ---- the child's side ----

class ProjectFuzzChild : public projectfuzz::ChildSession {
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("RW_PROJECT_FUZZ_CHILD");
        if (folder.isEmpty())
            GTEST_SKIP() << "started by the parent runs only";
        projectfuzz::ChildSession::SetUp();
    }
    QString folder;
};

// ---- the parent's side ----

class ProjectFuzzCase : public ::testing::TestWithParam<std::string> {};
class ProjectFuzzSeed : public ::testing::TestWithParam<int> {};

} // namespace

TEST_F(ProjectFuzzChild, OpensAndRenders)
{
    const auto f = run(folder, qEnvironmentVariable("RW_PROJECT_FUZZ_MEDIA"),
                       qEnvironmentVariable("RW_PROJECT_FUZZ_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts));
    QFile out(folder + QStringLiteral("/result"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(f ? QStringLiteral("fail\n%1\n%2\n").arg(f->check, f->detail).toUtf8() : QByteArray("ok\n"));
}

// Every failure the fuzzer found, shrunk and kept, replays clean.
TEST_P(ProjectFuzzCase, ReplaysClean)
{
    QString note;
    const QString path = kKeptDir + QLatin1Char('/') + QString::fromStdString(GetParam()) + QStringLiteral(".case");
    const auto project = projectfuzz::readProject(path, &note);
    ASSERT_TRUE(project) << path.toStdString();
    const auto failure = projectfuzz::runInChild(*project, childOptions());
    EXPECT_FALSE(failure) << (failure ? (report(*failure, *project) + QStringLiteral("found as: ") + note).toStdString()
                                      : std::string());
}

std::string caseName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string n = info.param.substr(info.param.find('/') + 1);
    for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Kept, ProjectFuzzCase, ::testing::ValuesIn(keptCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Open, ProjectFuzzCase, ::testing::ValuesIn(keptCases(QStringLiteral("open"))), caseName);

// A few seeds replayed on every run, as `make fuzz` makes them.
TEST_P(ProjectFuzzSeed, PreviewIsTheRender)
{
    const QJsonObject project = projectfuzz::randomProject(uint32_t(GetParam()));
    const auto failure = projectfuzz::runInChild(project, childOptions());
    EXPECT_FALSE(failure) << (failure ? report(*failure, project).toStdString() : std::string());
}

INSTANTIATE_TEST_SUITE_P(Fixed, ProjectFuzzSeed, ::testing::ValuesIn(kFixedSeeds));

// The long search of `make fuzz`: fresh seeds from RW_PROJECT_FUZZ_SEED on for
// RW_PROJECT_FUZZ_SECONDS, each seed printed before it runs; each failure shrunk
// (for a third of the time, between three and ten minutes) and kept, one case per
// check and kind of the last item left.
TEST(ProjectFuzzSearch, FreshSeedsDrawAlike)
{
    const int seconds = envInt("RW_PROJECT_FUZZ_SECONDS", 0);
    if (seconds <= 0)
        GTEST_SKIP() << "make fuzz runs it (RW_PROJECT_FUZZ_SECONDS)";
    const int firstSeed = envInt("RW_PROJECT_FUZZ_SEED", int(QDateTime::currentSecsSinceEpoch() % 1000000000));
    const QString keep = qEnvironmentVariable("RW_PROJECT_FUZZ_KEEP");
    // RW_PROJECT_FUZZ_SHRINK=0: failures are kept as found.
    const bool shrink = envInt("RW_PROJECT_FUZZ_SHRINK", 1) != 0;
    const projectfuzz::ChildOptions options = childOptions();
    QSet<QString> found;
    QElapsedTimer clock;
    clock.start();
    int runs = 0, failures = 0;
    for (int seed = firstSeed; clock.elapsed() < qint64(seconds) * 1000; ++seed) {
        const QJsonObject project = projectfuzz::randomProject(uint32_t(seed));
        std::cout << "seed " << seed << std::endl;
        ++runs;
        const auto failure = projectfuzz::runInChild(project, options);
        if (!failure)
            continue;
        ++failures;
        std::cout << "seed " << seed << " failed: " << failure->check.toStdString() << ": "
                  << failure->detail.toStdString() << std::endl;
        QJsonObject kept = project;
        Failure shown = *failure;
        if (shrink) {
            const qint64 deadline =
                QDateTime::currentMSecsSinceEpoch() + std::clamp<qint64>(qint64(seconds) * 1000 / 3, 180000, 600000);
            kept = projectfuzz::shrinkInChildren(project, *failure, options, deadline);
            if (const auto again = projectfuzz::runInChild(kept, options))
                shown = *again;
            else
                kept = project;
        }
        ADD_FAILURE() << "seed " << seed << ": " << report(shown, kept).toStdString();
        const QString signature = QStringLiteral("%1-%2").arg(shown.check).arg(seed);
        if (!keep.isEmpty() && !found.contains(shown.check + shown.detail.left(20))) {
            QDir().mkpath(keep);
            const QString name = QStringLiteral("%1/%2.case").arg(keep, signature);
            projectfuzz::writeCase(name, kept, QStringLiteral("%1: %2").arg(shown.check, shown.detail));
            std::cout << "kept " << name.toStdString() << std::endl;
        }
        found.insert(shown.check + shown.detail.left(20));
    }
    std::cout << runs << " projects from seed " << firstSeed << ", " << failures << " failed, in "
              << clock.elapsed() / 1000 << " s" << std::endl;
}

// A kept file shrunk again (RW_PROJECT_FUZZ_SHRINK_CASE names it): written back
// smaller where the same check still breaks.
TEST(ProjectFuzzShrink, KeptFile)
{
    const QString path = qEnvironmentVariable("RW_PROJECT_FUZZ_SHRINK_CASE");
    if (path.isEmpty())
        GTEST_SKIP() << "RW_PROJECT_FUZZ_SHRINK_CASE names the file to shrink";
    QString note;
    const auto project = projectfuzz::readProject(path, &note);
    ASSERT_TRUE(project) << path.toStdString();
    const projectfuzz::ChildOptions options = childOptions();
    const auto failure = projectfuzz::runInChild(*project, options);
    ASSERT_TRUE(failure) << "the file does not fail";
    const QJsonObject kept = projectfuzz::shrinkInChildren(
        *project, *failure, options, QDateTime::currentMSecsSinceEpoch() + envInt("RW_PROJECT_FUZZ_SHRINK_SECONDS", 600) * 1000);
    const auto again = projectfuzz::runInChild(kept, options);
    ASSERT_TRUE(again);
    projectfuzz::writeCase(path, kept, QStringLiteral("%1: %2").arg(again->check, again->detail));
    std::cout << report(*again, kept).toStdString() << std::endl;
}

// A value the save loses is named, with its item, unless the loading note names the
// item; a place left to the reader and a path written another way are no loss.
TEST(ProjectFuzzRoundTrip, AValueNotSavedIsNamed)
{
    const QJsonObject given = projectfuzz::randomProject(3);
    const QJsonArray lines = given.value(QStringLiteral("TimeLine")).toArray();
    ASSERT_FALSE(lines.isEmpty());
    auto withFirstItem = [&](const std::function<void(QJsonObject&)>& change) {
        QJsonObject p = given;
        QJsonArray ls = lines;
        QJsonObject line = ls[0].toObject();
        QJsonArray items = line.value(QStringLiteral("MaterialList")).toArray();
        QJsonObject m = items[0].toObject();
        change(m);
        items[0] = m;
        line[QStringLiteral("MaterialList")] = items;
        ls[0] = line;
        p[QStringLiteral("TimeLine")] = ls;
        return p;
    };
    const QJsonObject turned = withFirstItem([](QJsonObject& m) { m[QStringLiteral("Angle")] = 90; });
    const QJsonObject upright = withFirstItem([](QJsonObject& m) { m[QStringLiteral("Angle")] = 0; });
    const QJsonObject loud = withFirstItem([](QJsonObject& m) { m[QStringLiteral("Volume")] = 3.5; });
    const QJsonObject plain = withFirstItem([](QJsonObject& m) { m.remove(QStringLiteral("Volume")); });
    const QJsonObject otherPath = withFirstItem([](QJsonObject& m) {
        m[QStringLiteral("FilePath")] = QStringLiteral("C:\\elsewhere\\") + QFileInfo(m.value(QStringLiteral("FilePath")).toString()).fileName();
    });
    const QString file = QFileInfo(lines[0].toObject().value(QStringLiteral("MaterialList")).toArray()[0].toObject()
                                       .value(QStringLiteral("FilePath")).toString()).fileName();
    const struct {
        const char* what;
        QJsonObject given, saved;
        QString note;
        const char* named; // nullptr: nothing lost
    } cases[] = {
        {"the same file", given, given, {}, nullptr},
        {"a turn lost", turned, upright, {}, "Angle: 90 → 0"},
        {"a turn lost, noted", turned, upright, file, "Angle: 90 → 0"},
        {"a volume lost", loud, plain, {}, "Volume: 3.5 → (nothing)"},
        {"a volume lost, noted", loud, plain, QStringLiteral("too loud: ") + file, nullptr},
        {"a path written another way", given, otherPath, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto lost = projectfuzz::valuesNotBack(c.given, c.saved, c.note);
        if (!c.named) {
            EXPECT_FALSE(lost) << lost->toStdString();
            continue;
        }
        ASSERT_TRUE(lost);
        EXPECT_TRUE(lost->contains(QString::fromUtf8(c.named))) << lost->toStdString();
    }
}

// The combinations plain chance draws rarely each come within any seven seeds in a row.
TEST(ProjectFuzzProjects, RareCombinationsComeWithinSevenSeeds)
{
    for (uint32_t first : {1u, 1000u, 123456u}) {
        bool slowedOnPicture = false, turnedCropped = false, transition = false, captionsNotWide = false,
             changedMusic = false;
        for (uint32_t seed = first; seed < first + 7; ++seed) {
            const QJsonObject p = projectfuzz::randomProject(seed);
            for (const auto& l : p.value(QStringLiteral("TimeLine")).toArray()) {
                const QJsonObject line = l.toObject();
                const int type = line.value(QStringLiteral("LineType")).toInt();
                if (type == 1 && p.value(QStringLiteral("AspectRation")).toInt() != 0)
                    captionsNotWide = true;
                for (const auto& i : line.value(QStringLiteral("MaterialList")).toArray()) {
                    const QJsonObject m = i.toObject();
                    const double speed = m.value(QStringLiteral("Speed")).toDouble(1);
                    slowedOnPicture |= type == 0 && speed < 1 && m.value(QStringLiteral("bkType")).toInt(-1) == 2;
                    turnedCropped |= m.value(QStringLiteral("Angle")).toInt() != 0 && m.contains(QStringLiteral("rcCrop"));
                    transition |= m.contains(QStringLiteral("Trans"));
                    changedMusic |= type == 4 && speed != 1 && m.value(QStringLiteral("FadeOut")).toInteger() > 0;
                }
            }
        }
        SCOPED_TRACE(first);
        EXPECT_TRUE(slowedOnPicture);
        EXPECT_TRUE(turnedCropped);
        EXPECT_TRUE(transition);
        EXPECT_TRUE(captionsNotWide);
        EXPECT_TRUE(changedMusic);
    }
}
