// What archives and exports killed midway leave beside the user's files goes at the next
// sweep, in every folder they were noted in; what a running copy holds and every name
// the user gave stays.
#include "RunFolder.h"
#include "SystemFolders.h"
#include "WorkPlaces.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool makeFile(const QString& path, const QByteArray& data = "part")
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A staging folder as a killed archive leaves it: its lock file there, held by nobody.
bool makeAbandonedStaging(const QString& path)
{
    return QDir().mkpath(path + QStringLiteral("/film/Material")) && makeFile(path + QStringLiteral("/.lock"), "")
           && makeFile(path + QStringLiteral("/film/Material/clip.mp4"), QByteArray(4096, 'v'));
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

struct RegistryScope {
    explicit RegistryScope(const QString& file) { WorkPlaces::setRegistry(file); }
    ~RegistryScope() { WorkPlaces::setRegistry(QString()); }
};

} // namespace

TEST(WorkPlaces, LeftoversOfKilledRunsGoWhereverTheyWereAndNothingElse)
{
    const QString root = rwtest::makeTempDir(QStringLiteral("workplaces"));
    RegistryScope registry(root + QStringLiteral("/cache/work-places"));
    const QString archives = root + QStringLiteral("/archives"), films = root + QStringLiteral("/films");
    QDir().mkpath(archives);
    QDir().mkpath(films);

    // Left by killed runs.
    ASSERT_TRUE(makeAbandonedStaging(archives + QStringLiteral("/.film.zip.archive-a1B2c3")));
    ASSERT_TRUE(makeFile(films + QStringLiteral("/.out.mp4.reelwright-4242-1.tmp")));
    // Held by runs at work (this process stands for a running copy).
    RunFolder::Folder running(archives + QStringLiteral("/") + WorkPlaces::archiveStagingTemplate("other.zip"));
    ASSERT_TRUE(running.isValid());
    const QString heldExport = films + QStringLiteral("/.live.mp4.reelwright-4243-2.tmp");
    ASSERT_TRUE(makeFile(heldExport));
    const int held = ::open(QFile::encodeName(heldExport).constData(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    // The user's own, however like ours they look.
    const QStringList userFiles = {"film.zip", ".out.mp4.reelwright-abc-1.tmp", ".out.mp4.reelwright-4242-1.TMP",
                                   "out.mp4.reelwright-4242-1.tmp", ".out.mp4.tmp"};
    for (const QString& name : userFiles)
        ASSERT_TRUE(makeFile(films + QLatin1Char('/') + name));
    ASSERT_TRUE(QDir().mkpath(archives + QStringLiteral("/.film.zip.archive-a1B2c"))); // five places
    ASSERT_TRUE(makeFile(archives + QStringLiteral("/.film.zip.archive-a1B2c/.lock"), ""));
    ASSERT_TRUE(QDir().mkpath(archives + QStringLiteral("/.notes.archive-zzzzzz"))); // no lock: not ours
    const QStringList archivesBefore = entries(archives), filmsBefore = entries(films);

    // Not noted: a sweep does not look there.
    EXPECT_EQ(WorkPlaces::sweep(), 0);
    EXPECT_EQ(entries(archives), archivesBefore);
    WorkPlaces::note(archives);
    WorkPlaces::note(films);
    WorkPlaces::note(films); // once is enough
    EXPECT_EQ(WorkPlaces::sweep(), 2);
    QStringList wantArchives = archivesBefore, wantFilms = filmsBefore;
    wantArchives.removeOne(QStringLiteral(".film.zip.archive-a1B2c3"));
    wantFilms.removeOne(QStringLiteral(".out.mp4.reelwright-4242-1.tmp"));
    EXPECT_EQ(entries(archives), wantArchives);
    EXPECT_EQ(entries(films), wantFilms);

    // The runs at work end (the held export killed): the next sweep takes the export's
    // file, and no folder is listed any longer.
    ::close(held);
    running.remove();
    EXPECT_EQ(WorkPlaces::sweep(), 1);
    EXPECT_FALSE(QFileInfo::exists(heldExport));
    QFile listed(WorkPlaces::registry());
    ASSERT_TRUE(listed.open(QIODevice::ReadOnly));
    EXPECT_EQ(listed.readAll(), QByteArray());
    for (const QString& name : userFiles)
        EXPECT_TRUE(QFileInfo::exists(films + QLatin1Char('/') + name)) << name.toStdString();
}

// The system's own folders are told apart from a user's, through links too, and a
// name that only begins like one is a user's.
TEST(SystemFolders, TheSystemsOwnFoldersAreToldApartThroughLinks)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("system-folders"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), dir + QStringLiteral("/looks-like-mine")));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/proc")));
    const struct {
        QString path;
        bool system;
    } cases[] = {
        {QStringLiteral("/proc"), true},
        {QStringLiteral("/proc/kmsg"), true},
        {QStringLiteral("/sys/class"), true},
        {QStringLiteral("/dev"), true},
        {dir + QStringLiteral("/looks-like-mine"), true},
        {dir + QStringLiteral("/proc"), false},
        {QStringLiteral("/procedures/not-there"), false},
        {dir, false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSystemFolder(c.path), c.system) << c.path.toStdString();
}
