// Whole-file writes: the target holds either its old bytes or all the new ones,
// and no temporary file stays beside it, whether the write waits for the disk or not.
#include "AtomicFile.h"

#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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
// those of its own target alone, and keeps names a user would give a copy.
TEST(AtomicFile, LeftoversOfKilledWritesGoAndOtherFilesStay)
{
    const QDir dir(rwtest::makeTempDir(QStringLiteral("leftovers")));
    const QStringList leftovers = {"k.pve.a1B2c3", "k.pve.QWERTY", "k.pve.x0x0x0"};
    const QStringList kept = {"k.pve",        "k.pve.backup", "k.pve.a1B2c",  "k.pve.a1B2c3d", "k.pve.a1-2c3",
                              "kk.pve.a1B2c3", "K.PVE.a1B2c3", "j.pve.a1B2c3", "k.pve.a1B2c3.x"};
    for (const QString& name : leftovers + kept) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"torn");
    }
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.filePath(QStringLiteral("k.pve"))), int(leftovers.size()));
    QStringList expected = kept;
    expected.sort();
    EXPECT_EQ(dir.entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
    EXPECT_EQ(AtomicFile::removeLeftovers(dir.filePath(QStringLiteral("gone/k.pve"))), 0);
}
