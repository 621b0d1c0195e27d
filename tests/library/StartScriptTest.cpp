// The start script of `make run`: without a configured address it brings up the sample
// material server for the editor's run and stops it afterwards; a configured address
// wins and no server is started. This test program itself stands in for the editor: the
// script runs it with only the child case below, which loads a grid the editor's way.
#include "MainAPI.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const char kReportVariable[] = "RW_START_SCRIPT_REPORT";

// Runs the start script with this program as the editor; the child's report, line by line.
QStringList runScript(QString* scriptErrors)
{
    const QString report = rwtest::makeTempDir("start") + "/report.txt";
    QProcess p;
    QProcessEnvironment env = rwtest::childEnvironment();
    env.remove(QString::fromLatin1(MainAPI::kServerAddressVariable));
    env.insert("REELWRIGHT_EDITOR", QCoreApplication::applicationFilePath());
    env.insert(kReportVariable, report);
    p.setProcessEnvironment(env);
    p.start(RW_START_SCRIPT, {RW_BUILD_DIR, "--gtest_filter=StartScriptChild.*"});
    EXPECT_TRUE(p.waitForFinished(180000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
    *scriptErrors = QString::fromUtf8(p.readAllStandardError());
    QFile f(report);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

bool accepts(const QUrl& address)
{
    QTcpSocket s;
    s.connectToHost(address.host(), quint16(address.port()));
    return s.waitForConnected(2000);
}

} // namespace

TEST(StartScript, SampleServerRunsBesideTheEditorUnlessAnAddressIsConfigured)
{
    if (qEnvironmentVariableIsSet(kReportVariable))
        GTEST_SKIP() << "the child of the start script";
    MainAPI::setServerAddress(QString());
    QString errors;
    const QStringList report = runScript(&errors);
    ASSERT_EQ(report.size(), 2) << report.join(" | ").toStdString() << "\n" << errors.toStdString();
    ASSERT_TRUE(report[0].startsWith("address http://127.0.0.1:")) << report[0].toStdString();
    EXPECT_EQ(report[1], "opening Coast,Sunrise,Confetti,夏日 海滩");
    // The server went with the editor.
    const QUrl address(report[0].section(' ', 1));
    QElapsedTimer t;
    t.start();
    while (accepts(address) && t.elapsed() < 20000)
        QTest::qWait(100);
    EXPECT_FALSE(accepts(address));

    // A configured address wins: the script starts nothing and hands over nothing.
    MainAPI::setServerAddress("http://127.0.0.1:9");
    const QStringList configured = runScript(&errors);
    MainAPI::setServerAddress(QString());
    EXPECT_EQ(configured, QStringList{"address none"});
    EXPECT_FALSE(errors.contains("sample material server")) << errors.toStdString();
}

// Run by the start script in the editor's place: reads the catalogue from the address
// handed over, as the library's grid does, and reports what it saw.
TEST(StartScriptChild, ReadsTheCatalogue)
{
    const QString report = qEnvironmentVariable(kReportVariable);
    if (report.isEmpty())
        GTEST_SKIP() << "run by the start script only";
    QStringList lines;
    const QString handed = qEnvironmentVariable(MainAPI::kServerAddressVariable);
    lines << "address " + (handed.isEmpty() ? QStringLiteral("none") : MainAPI::serverAddress());
    if (!handed.isEmpty()) {
        SourceMaterialView grid;
        bool done = false;
        QObject::connect(&grid, &SourceMaterialView::catalogueLoaded, &grid, [&] { done = true; });
        grid.setMaterialType(SourceMaterialTypeOpening);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
        QStringList names;
        for (const auto& m : grid.dataSourceArray())
            names << m->name;
        lines << "opening " + names.join(',');
    }
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((lines.join('\n') + '\n').toUtf8());
}
