/*
 * Takes one project through separate routes to a picture or a video file, so that the results can
 * be set against each other. The exports and the command answer with an error text, empty on
 * success; the preview answers with an image. The in-process export swaps the dialogs' static
 * hooks for its own, presses the shortcut and works the modal dialog from a callback, then puts
 * the hooks back. The reopened export starts this same program as a child and passes its order
 * through environment variables, which reopenOrder reads back there.
 */
#include "ConsumerRuns.h"

#include "../app/AppTestSupport.h"
#include "../controls/WidgetEvents.h"
#include "../render/RenderTool.h"
#include "BaseVideoView.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFLabel.h"
#include "KFSettingPanes.h"
#include "KFSettingPopUpMenu.h"
#include "KFSettingViewController.h"
#include "KFTrackRuler.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "PlaybackProbe.h"
#include "PreviewWidget.h"
#include "UserDefaults.h"
#include "VEMediaManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace consumers {

namespace {

// Written by exportFromReopenedEditor and read by reopenOrder, so both sides must agree on them.
// An unset or empty project variable marks a run that was not started as a reopened editor.
const char* const kProject = "RW_REOPEN_PROJECT";
const char* const kOutput = "RW_REOPEN_OUTPUT";
const char* const kSize = "RW_REOPEN_SIZE";
// The home and settings folders of the editor that saved the project.
const char* const kHomes[][2] = {{"HOME", "RW_REOPEN_HOME"},
                                 {"XDG_CONFIG_HOME", "RW_REOPEN_CONFIG"},
                                 {"XDG_CACHE_HOME", "RW_REOPEN_CACHE"},
                                 {"XDG_DATA_HOME", "RW_REOPEN_DATA"}};

// Gives "1280x720", the form that reopenOrder splits at the "x" and that the render command takes
// after --size.
QString sizeText(QSize s)
{
    return QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
}

} // namespace

// Each side is made even first and clamped second; both limits are even, so the result stays even.
// 853×479 becomes 852×478, and a side of 200 becomes 240.
QSize outputSize(QSize preview)
{
    // The advanced settings take 240 to 1920 on a side.
    auto side = [](int v) { return std::clamp(v - v % 2, 240, 1920); };
    return QSize(side(preview.width()), side(preview.height()));
}

QSize fullSize(QSize preview)
{
    // The dialog's standard size: 1280 on the long side, the short one in the
    // preview's shape, even.
    if (preview.isEmpty())
        return QSize(1280, 720);
    // A square counts as wide and comes out as 1280×1280. The empty case has already returned, so
    // neither division meets a zero.
    const bool wide = preview.width() >= preview.height();
    const double shortSide = 1280.0 * (wide ? preview.height() : preview.width()) / (wide ? preview.width() : preview.height());
    // Halving, rounding and doubling gives the nearest even number. A 1080×1920 preview has a
    // short side of 1280 × 1080 / 1920 = 720 and yields 720×1280. For very long shapes the lower
    // limit wins over the shape: 1280×200 yields 1280×240.
    const int s = std::clamp(int(std::lround(shortSide / 2.0)) * 2, 240, 1280);
    return wide ? QSize(1280, s) : QSize(s, 1280);
}

void installExportOpener()
{
    KFTrackMainView::setExportOpener([](QWidget* parent, const KFProjectManager::MaterialDic& rows, double, bool) {
        KFExportWindowController::openForTimeline(parent, rows);
    });
}

QString exportFromEditor(QWidget* mainWindow, const QString& path, QSize size)
{
    const QFileInfo out(path);
    // The dialog is handed only a file name further down, so the folder has to be in the settings
    // before it opens.
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), out.absolutePath());
    KFExportSuccessWindowController* run = nullptr;
    // Shows the window without a modal loop of its own, unlike the exec() put back at the end, so
    // that the click on the export button returns and the code below can watch the run.
    KFExportViewController::setRunPresenter([&run](KFExportSuccessWindowController* w) {
        run = w;
        w->show();
    });
    KFExportViewController::setReplaceQuestion([](QWidget*, const QString&) { return true; });
    // Both lists only feed the message for an export that never started.
    QStringList refused, leftOut;
    KFExportViewController::setRefusalMessage([&](QWidget*, const QString& text) { refused << text; });
    // Items the export could not take are named, and no file is made without them.
    KFExportSuccessController::setMissingItemsQuestion([&](QWidget*, const QStringList& items, const QStringList&) {
        leftOut = items;
        return false;
    });
    // A close that asks about an export still running is a fault here: the export has
    // ended by then. Answered, not left open over a test that would wait for ever.
    bool closeAsked = false;
    KFExportSuccessController::setCloseQuestion([&](QWidget*, const QString&) {
        closeAsked = true;
        return KFExportSuccessController::CloseChoice::Continue;
    });
    QString why;
    bool answered = false;
    apptest::ModalAnswerer exporter(
        [&](QWidget* modal) {
            // Other modal windows are turned down with false; true is answered only once the
            // export dialog has been worked through.
            auto* dialog = qobject_cast<KFExportWindowController*>(modal);
            if (!dialog)
                return false;
            answered = true;
            KFExportViewController* vc = dialog->content();
            // 高级设置: the size typed as 自定义.
            bool sized = false;
            // Set up before the button is clicked, since the settings window has to be filled in
            // while it is the active modal one. The flag sized tells afterwards whether that
            // happened.
            const auto settings = wt::whenShown<KFSettingWindowController>(
                &QApplication::activeModalWidget, [&](KFSettingWindowController* w) {
                    KFSettingVideoView* v = w->contentViewController()->videoView();
                    if (v) {
                        v->popUpMenu->items().last()->popUpMenuItemMouseDown(v->popUpMenu->items().last()); // 自定义
                        v->resolutionWCustomLabel->setStringValue(QString::number(size.width()));
                        v->resolutionHCustomLabel->setStringValue(QString::number(size.height()));
                        sized = true;
                    }
                    wt::click(w->contentViewController()->doneButton());
                });
            wt::click(vc->contentView()->advancedButton);
            settings->stop();
            if (!sized) {
                why = QStringLiteral("the advanced settings did not open");
            } else {
                // Only the last suffix is cut off: "cut.v2.mp4" is entered as "cut.v2".
                vc->contentView()->nameField->setStringValue(out.completeBaseName());
                wt::click(vc->exportButton());
                // The presenter sets run during the click, so a null here means that no export
                // window was made. Otherwise the stopping of the window's timer is taken as the
                // end, waited for up to five minutes, and failure is asked for only after that.
                if (!run) {
                    why = QStringLiteral("no export ran (%1)").arg((refused + leftOut).join(QStringLiteral("; ")));
                } else if (!QTest::qWaitFor([&] { return !run->content()->showTimer()->isActive(); }, 300000)) {
                    why = QStringLiteral("the export did not end");
                } else if (run->content()->failed()) {
                    why = QStringLiteral("the export failed: %1").arg(run->content()->failureText());
                }
                if (run)
                    run->close();
            }
            // Reached after a failure as well, so that no modal dialog is left standing over the
            // next test.
            dialog->reject();
            return true;
        },
        30000);
    mainWindow->activateWindow();
    (void)QTest::qWaitForWindowActive(mainWindow);
    QTest::keyClick(mainWindow, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    (void)QTest::qWaitFor([&] { return exporter.answered() > 0 || !answered; }, 1000);
    // The hooks above refer to local variables of this call, so they are replaced before any of
    // the returns below.
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    KFExportViewController::setReplaceQuestion(nullptr);
    KFExportViewController::setRefusalMessage([](QWidget*, const QString&) {});
    KFExportSuccessController::setMissingItemsQuestion(nullptr);
    KFExportSuccessController::setCloseQuestion(nullptr);
    if (closeAsked)
        return QStringLiteral("closing the finished export's window asked whether to stop an export still running");
    if (!answered)
        return QStringLiteral("the export dialog did not open");
    if (!why.isEmpty())
        return why;
    // A missing file has size 0 too, so this one check covers both a missing and an empty output.
    return QFileInfo(path).size() > 0 ? QString() : QStringLiteral("no file was written");
}

QString exportFromReopenedEditor(const QString& project, const QString& path, QSize size)
{
    QProcessEnvironment env = rwtest::childEnvironment();
    env.insert(QString::fromLatin1(kProject), project);
    env.insert(QString::fromLatin1(kOutput), path);
    env.insert(QString::fromLatin1(kSize), sizeText(size));
    // The child's main sets HOME and the XDG folders to its own sandbox, so this program's values
    // travel under other names and reopenOrder puts them back.
    for (const auto& h : kHomes)
        env.insert(QString::fromLatin1(h[1]), qEnvironmentVariable(h[0]));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ReopenedEditor.*")});
    // Well inside the test's own limit, so that a hang is named with where it stands.
    if (!child.waitForFinished(300000)) {
        // The stacks are taken before the kill, while the process still exists to be looked at.
        rwtest::printStacks(child.processId());
        child.kill();
        child.waitForFinished();
        return QStringLiteral("the reopened editor did not end within 300 s:\n%1")
            .arg(QString::fromLocal8Bit(child.readAll()).right(3000));
    }
    const QString log = QString::fromLocal8Bit(child.readAll());
    // A child that exits with 0 but leaves no file is a failure as well. The end of its merged
    // output goes into the message.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !QFileInfo::exists(path))
        return QStringLiteral("the reopened editor's export failed:\n%1").arg(log.right(3000));
    return QString();
}

// Changes the environment only when an order is present. Paths read from it before this call still
// point into the child's own sandbox.
ReopenOrder reopenOrder()
{
    ReopenOrder o;
    o.project = qEnvironmentVariable(kProject);
    if (o.project.isEmpty())
        return o;
    o.output = qEnvironmentVariable(kOutput);
    // A missing or unreadable number becomes 0, as value() and toInt() do not fail.
    const QStringList wh = qEnvironmentVariable(kSize).split(QLatin1Char('x'));
    o.size = QSize(wh.value(0).toInt(), wh.value(1).toInt());
    // The editor that saved the project and this one are the same user's.
    for (const auto& h : kHomes)
        qputenv(h[0], qgetenv(h[1]));
    return o;
}

QString renderWithCommand(const QString& project, const QString& path, QSize size, const QStringList& options)
{
    // The options stand between the size and the two file arguments, so a later option can follow
    // --size but not the paths.
    const rendertest::Outcome r =
        rendertest::render(QStringList{QStringLiteral("--size"), sizeText(size)} + options + QStringList{project, path});
    if (r.status != 0)
        return QStringLiteral("status %1: %2").arg(r.status).arg(r.err.right(2000));
    return QFileInfo(path).size() > 0 ? QString() : QStringLiteral("no file was written");
}

QImage previewPicture(HomeViewController* hub, double seconds)
{
    KFTrackRuler* ruler = hub->bottomMainView()->trackMainView()->rulerView();
    ruler->mDelegate()->trackRulerSeekTimeChanged(ruler, seconds);
    VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo();
    BaseVideoView* view = hub->videoMainView()->contentView()->trackVideoView();
    auto* painted = qobject_cast<rdve::qt::PreviewWidget*>(view->hostedView());
    // Frame times are compared as whole microseconds, rounded and not cut off: 1.5 s is 1500000.
    const int64_t at = std::llround(seconds * 1000000.0);
    // The composition must have shown the frame and the widget must have painted it; either alone
    // could leave an older picture on the screen. After 20 s, or with another kind of view, the
    // answer is a null image.
    if (!painted || !QTest::qWaitFor([&] {
            return rdve::probe::shownFrameTime(c) == at && painted->paintedTime() == at;
        }, 20000))
        return {};
    QApplication::processEvents();
    return view->grab().toImage();
}

} // namespace consumers
