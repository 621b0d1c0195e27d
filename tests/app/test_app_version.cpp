// The version the start window shows is the build's: the project version of the
// build files, not a text of its own.
#include "InitalContentWindowController.h"
#include "KFAppVersion.h"
#include "KFLabel.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(AppVersion, TheStartWindowShowsTheProjectVersion)
{
    QFile lists(QStringLiteral(RW_TEST_DATA_DIR "/../../CMakeLists.txt"));
    ASSERT_TRUE(lists.open(QIODevice::ReadOnly));
    const auto match = QRegularExpression(QStringLiteral(R"(project\(\s*Reelwright\s+VERSION\s+([0-9.]+))"))
                           .match(QString::fromUtf8(lists.readAll()));
    ASSERT_TRUE(match.hasMatch());
    EXPECT_EQ(KFAppVersion::buildVersion(), match.captured(1));

    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(KFAppVersion::shortVersion(), match.captured(1));
    InitalContentController start;
    EXPECT_EQ(start.versionField()->stringValue(), QStringLiteral("V ") + match.captured(1));
    QCoreApplication::setApplicationVersion(before);
}
