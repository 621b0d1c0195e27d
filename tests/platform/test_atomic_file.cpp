// Whole-file writes: the target holds either its old bytes or all the new ones,
// and no temporary file stays beside it, whether the write waits for the disk or not.
#include "AtomicFile.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AtomicFile, ReplacesTheTargetWholeAndLeavesNothingElse)
{
    const struct {
        const char* name;
        bool (*write)(const QString&, const QByteArray&, QString*);
    } writers[] = {{"write", AtomicFile::write}, {"writeCached", AtomicFile::writeCached}};
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QDir dir(rwtest::makeTempDir(QStringLiteral("atomic")));
        const QString path = dir.filePath(QStringLiteral("picture.png"));
        ASSERT_TRUE(w.write(path, QByteArray(100000, 'a'), nullptr));
        ASSERT_TRUE(w.write(path, QByteArrayLiteral("short"), nullptr)); // over a longer file
        EXPECT_EQ(contents(path), QByteArrayLiteral("short"));
        EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.png")});

        // A folder that is not there: an error that says so, and no file anywhere.
        QString error;
        EXPECT_FALSE(w.write(dir.filePath(QStringLiteral("gone/picture.png")), QByteArrayLiteral("x"), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("picture.png")});
    }
}

// A write killed midway leaves its temporary beside the target; the next writer removes
// those of its own target alone, and keeps every name the user gave a file, however
// much it looks like a random one.
TEST(AtomicFile, LeftoversOfKilledWritesGoAndOtherFilesStay)
{
    const QDir dir(rwtest::makeTempDir(QStringLiteral("leftovers")));
    const QString target = dir.filePath(QStringLiteral("film.pve"));

    // What a write killed in the middle leaves: the name it had while it was open.
    QString killed;
    {
        AtomicFile::Writer writer(target);
        ASSERT_TRUE(writer.open());
        writer.write("{\"torn");
        ASSERT_TRUE(writer.flush());
        killed = QFileInfo(writer.fileName()).fileName();
        ASSERT_TRUE(QFile::copy(writer.fileName(), dir.filePath(killed + QStringLiteral("~"))));
    }
    ASSERT_TRUE(QFile::rename(dir.filePath(killed + QStringLiteral("~")), dir.filePath(killed)));

    const QStringList leftovers = {killed, ".film.pve.reelwright-a1B2c3.tmp", ".film.pve.reelwright-QWERTY.tmp"};
    const QStringList kept = {
        "film.pve",         "film.pve.201224",  "film.pve.BACKUP",  "film.pve.v2copy",  "film.pve.Ab12Cd",
        "film.pve.backup",  "film.pve.a1B2c3",  ".film.pve.a1B2c3", "film.pve.reelwright-a1B2c3.tmp",
        ".film.pve.reelwright-a1B2c.tmp",       ".film.pve.reelwright-a1B2c3d.tmp", ".film.pve.reelwright-a1-2c3.tmp",
        ".film.pve.reelwright-a1B2c3",          ".film.pve.reelwright-a1B2c3.tmp.x", ".film.pve.reelwright-a1B2c3.TMP",
        ".film.pve.reelwright-äöüßéè.tmp",      ".films.pve.reelwright-a1B2c3.tmp", ".Film.pve.reelwright-a1B2c3.tmp",
        ".other.pve.reelwright-a1B2c3.tmp"};
    for (const QString& name : leftovers + kept) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("{\"torn");
    }
    for (const QString& name : leftovers)
        EXPECT_TRUE(AtomicFile::isTemporaryOf(target, name)) << name.toStdString();
    EXPECT_EQ(AtomicFile::removeLeftovers(target), int(leftovers.size()));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.filePath(QStringLiteral("gone/film.pve"))), 0);

    // A write replaces the target and takes nothing else with it.
    ASSERT_TRUE(AtomicFile::write(target, QByteArrayLiteral("saved")));
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(contents(target), QByteArrayLiteral("saved"));
}

// The replacement keeps what the user set on the file it replaces, and a link stays a
// link to the file that is written.
TEST(AtomicFile, AWriteKeepsTheTargetsPermissionsAndLinks)
{
    const QDir dir(rwtest::makeTempDir(QStringLiteral("permissions")));
    const QString path = dir.filePath(QStringLiteral("film.pve"));
    ASSERT_TRUE(AtomicFile::write(path, QByteArrayLiteral("one")));
    const auto kReadOnlyForOthers = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    for (const auto set : {kReadOnlyForOthers, kReadOnlyForOthers | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther}) {
        ASSERT_TRUE(QFile::setPermissions(path, set));
        ASSERT_TRUE(AtomicFile::write(path, QByteArrayLiteral("two")));
        EXPECT_EQ(QFile::permissions(path), set);
    }
    // One link, and a chain of them (one relative): the file at the end is written.
    const QString link = dir.filePath(QStringLiteral("link.pve"));
    const QString link2 = dir.filePath(QStringLiteral("link2.pve"));
    ASSERT_TRUE(QFile::link(path, link));
    ASSERT_TRUE(QFile::link(QStringLiteral("link.pve"), link2));
    for (const QString& through : {link, link2}) {
        SCOPED_TRACE(through.toStdString());
        ASSERT_TRUE(AtomicFile::write(through, through.toUtf8()));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(link2).isSymLink());
        EXPECT_EQ(contents(path), through.toUtf8());
        EXPECT_EQ(AtomicFile::temporaryTemplate(through), AtomicFile::temporaryTemplate(path));
    }
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"film.pve", "link.pve", "link2.pve"}));

    // Links that loop end at no file: the write fails and every link stays.
    const QString loopA = dir.filePath(QStringLiteral("a.pve")), loopB = dir.filePath(QStringLiteral("b.pve"));
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    QString error;
    EXPECT_FALSE(AtomicFile::write(loopA, QByteArrayLiteral("four"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(loopA).isSymLink());
    EXPECT_TRUE(QFileInfo(loopB).isSymLink());

    // A file with no write permission is not replaced, through a link or not, even by
    // the superuser: it stays as it was and the error says why.
    const QString readOnly = dir.filePath(QStringLiteral("kept.pve"));
    ASSERT_TRUE(AtomicFile::write(readOnly, QByteArrayLiteral("kept")));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString toReadOnly = dir.filePath(QStringLiteral("kept-link.pve"));
    ASSERT_TRUE(QFile::link(readOnly, toReadOnly));
    for (const QString& at : {readOnly, toReadOnly}) {
        error.clear();
        EXPECT_FALSE(AtomicFile::write(at, QByteArrayLiteral("over"), &error));
        EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << error.toStdString();
        EXPECT_EQ(contents(readOnly), QByteArrayLiteral("kept"));
        EXPECT_TRUE(QFileInfo(toReadOnly).isSymLink());
    }
}

// A save refused in the system's own folders (a slip in the save panel) is not said to be
// for want of space: those file systems have no size at all.
TEST(AtomicFile, TheSystemsOwnFilesAreNeverAFullDisk)
{
    for (const char* path : {"/proc/film.pve", "/sys/film.pve", "/proc"})
        EXPECT_FALSE(AtomicFile::lacksSpaceFor(QString::fromLatin1(path), 1000)) << path;
}

// Asked after a write failed, the space check blames the space only where the write could
// have met it: a read-only disk with next to nothing free refused the write for being
// read-only, and the write's own error says so.
TEST(AtomicFile, LackOfSpaceIsNeverBlamedOnADiskThatCannotBeWritten)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("space"));
    const QString small = dir + QStringLiteral("/small"), readOnly = dir + QStringLiteral("/ro");
    QDir().mkpath(small);
    QDir().mkpath(readOnly);
    rwtest::SmallDisk smallDisk(small, QStringLiteral("512k")), readOnlyDisk(readOnly, QStringLiteral("512k"));
    if (!smallDisk.mounted || !readOnlyDisk.mounted)
        GTEST_SKIP() << "no small disk can be mounted here";
    ASSERT_TRUE(AtomicFile::write(readOnly + QStringLiteral("/film.pve"), QByteArrayLiteral("old")));
    ASSERT_TRUE(readOnlyDisk.makeReadOnly());
    const struct {
        const char* name;
        QString path;
        bool lacks;
    } cases[] = {
        {"small disk", small + QStringLiteral("/film.pve"), true},
        {"small disk, its folder not made yet", small + QStringLiteral("/new/film.pve"), true},
        {"small disk, the folder", small, true},
        {"read-only small disk", readOnly + QStringLiteral("/film.pve"), false},
        {"read-only small disk, a file not there", readOnly + QStringLiteral("/new.pve"), false},
        {"read-only small disk, the folder", readOnly, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtomicFile::lacksSpaceFor(c.path, 1000), c.lacks);
    }
    QString error;
    EXPECT_FALSE(AtomicFile::write(readOnly + QStringLiteral("/film.pve"), QByteArrayLiteral("new"), &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EROFS)));
    EXPECT_EQ(contents(readOnly + QStringLiteral("/film.pve")), QByteArrayLiteral("old"));
}
