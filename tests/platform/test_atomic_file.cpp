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
