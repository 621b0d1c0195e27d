// The project-file fuzzer's runs. On every test run: each kept case and a few
// fixed seeds, one test each, each project in a child process. From `make fuzz`
// (RW_PROJECT_FUZZ_SECONDS): projects of fresh seeds for that long, each failure
// shrunk and kept in RW_PROJECT_FUZZ_KEEP.
#include "ProjectFuzzChild.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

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
