#include "AppDelegate.h"

#include "AppResources.h"
#include "CloseViewController.h"
#include "HomeViewController.h"
#include "InitalContentWindowController.h"
#include "KFFileManager.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFFilePanels.h"
#include "KFVideoMainView.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFProjectOperations.h"
#include "KFWebPages.h"
#include "MainMenu.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "ProjectMark.h"
#include "SourceMaterialItem.h"
#include "UserDefaults.h"
#include "VEMediaManager.h"
#include "VEProxyStore.h"
#include "WindowCloseWatcher.h"

#include "Dispatch.h"
#include "StringUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QRegularExpression>

#include <algorithm>

namespace {
AppDelegate* g_shared = nullptr;
std::function<void()>& terminator()
{
    static std::function<void()> t;
    return t;
}
const QString kProjectName = QStringLiteral("视频剪辑项目_1");
const QString kOpenNotification = QStringLiteral("MenuFileOpenProjectNotification");
const QString kSaveNotification = QStringLiteral("MenuFileSaveProjectNotification");
} // namespace

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{
    g_shared = this;
    AppResources::init();
    m_mainMenu = new MainMenu(this);
    qApp->installEventFilter(this);
    // Qt drops the window system's close of a window behind a modal one: the main
    // window's close button is seen here instead.
    m_closeWatcher = std::make_unique<WindowCloseWatcher>([this](WId id) {
        return m_mainWC && m_mainWC->windowHandle() && m_mainWC->internalWinId() == id && closeBehindExportWindow();
    });
    // A save that failed offers 另存为… in its message.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("MenuFileSaveProjectAsNotification"),
                                                    [this](const Notification&) { saveProjectAs(); });
}

AppDelegate::~AppDelegate()
{
    m_closeWatcher.reset();
    if (g_shared == this)
        g_shared = nullptr;
    delete m_helpMenu;
    delete m_draftMovedNotice;
    delete m_mainWC;
    delete m_initalContentWC;
    delete m_abnormalWC;
    delete m_abnormalVC;
}

AppDelegate* AppDelegate::shared()
{
    return g_shared;
}

void AppDelegate::fillMenuBar(QMenuBar* bar)
{
    m_mainMenu->fillMenuBar(bar);
}

// ---- launch -------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching()
{
    // Kept for the settings' sake; this desktop adds no such menu items.
    UserDefaults& d = UserDefaults::standard();
    d.setBool(QStringLiteral("NSDisabledDictationMenuItem"), true);
    d.setBool(QStringLiteral("NSDisabledCharacterPaletteMenuItem"), true);
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (!m_helpMenu)
        m_helpMenu = new QMenu(QStringLiteral("unused"));
    m_launched = true;
    if (m_quitting)
        return;  // quit while the project given at start was read
    setupInitalContentWC();
    if (m_isFromOpen)
        return;
    KFProjectOperations* ops = KFProjectOperations::shared();
    if (!ops || ops->draftFilePath().isEmpty()) {
        m_initalContentWC->show();
        m_initalContentWC->raise();
        m_initalContentWC->activateWindow();
    } else {
        setupAbnormalWC();
    }
}

void AppDelegate::launch(const QStringList& files)
{
    applicationWillFinishLaunching();
    if (!files.isEmpty())
        openFiles(files);
    applicationDidFinishLaunching();
}

void AppDelegate::openFiles(const QStringList& paths)
{
    if (!paths.isEmpty())
        openFile(paths.constFirst());
}

QString AppDelegate::moveDraftAside()
{
    KFProjectOperations* ops = KFProjectOperations::shared();
    const QString draft = ops ? ops->draftFilePath() : QString();
    if (draft.isEmpty())
        return {};
    // Beside the draft folder: the draft auto-save clears the draft folder.
    const QString folder = QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup"));
    if (!KFFileManager::createDirectoryAtPath(folder))
        return {};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = QDir(folder).filePath(QStringLiteral("draft-%1.pve").arg(stamp));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = QDir(folder).filePath(QStringLiteral("draft-%1-%2.pve").arg(stamp).arg(n));
    if (!QFile::rename(draft, target)) {
        if (!QFile::copy(draft, target))
            return {};
        QFile::remove(draft);
    }
    pruneKeptDrafts(folder);
    return target;
}

void AppDelegate::pruneKeptDrafts(const QString& folder)
{
    // Oldest first by the time in the name (and the counter of drafts kept in one second).
    static const QRegularExpression name(QStringLiteral("^draft-(\\d{8}-\\d{6})(?:-(\\d+))?\\.pve$"));
    struct Kept {
        QString file, stamp;
        int n;
    };
    QList<Kept> kept;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("draft-*.pve")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(f);
        if (m.hasMatch())
            kept.append({f, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.n < b.n;
    });
    for (qsizetype i = 0; i + kKeptDrafts < kept.size(); ++i)
        QFile::remove(QDir(folder).filePath(kept[i].file));
}

bool AppDelegate::openFile(const QString& path)
{
    KFProjectOperations* ops = KFProjectOperations::shared();
    if (!ops)
        return false;
    QString error;
    bool cancelled = false;
    if (!ops->openFileWithProgress(QApplication::activeWindow(), path, &error, &cancelled)) {
        if (!cancelled && !m_quitting)
            showOpenFailure(path, error);
        return false;
    }
    // A draft left by an earlier run is kept aside, not overwritten by the
    // next auto-save of the project opened instead of it.
    if (!m_launched) {
        const QString kept = moveDraftAside();
        if (!kept.isEmpty())
            tellDraftMoved(kept);
    }
    m_isFromOpen = true;
    setupInitalContentWC();
    setupMainWindowController();
    NotificationCenter::defaultCenter().post(kOpenNotification);
    return true;
}

QString AppDelegate::draftMovedMessage(const QString& newPath)
{
    return QStringLiteral("上次留下的自动保存文件已移至 %1").arg(QDir::toNativeSeparators(newPath));
}

void AppDelegate::tellDraftMoved(const QString& newPath)
{
    const QString line = draftMovedMessage(newPath);
    fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("自动保存文件"), line, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("DraftMovedMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_draftMovedNotice = box;
    // Shown once the project has loaded: the loading needs the main window
    // to be the active one.
    QPointer<QMessageBox> guard(box);
    whenNothingRuns([guard] {
        if (guard)
            guard->show();
    });
}

void AppDelegate::whenNothingRuns(std::function<void()> work)
{
    auto* timer = new QTimer(this);
    timer->setInterval(200);
    auto tryNow = [this, timer, work = std::move(work)] {
        if (QApplication::activeModalWidget() || (m_homeVC && m_homeVC->isShowOpenProgress())) {
            timer->start();
            return;
        }
        timer->stop();
        timer->deleteLater();
        work();
    };
    connect(timer, &QTimer::timeout, this, tryNow);
    // First from the event loop, after the caller has returned.
    QTimer::singleShot(0, timer, tryNow);
}

void AppDelegate::showOpenFailure(const QString& path, const QString& message)
{
    QWidget* parent = QApplication::activeWindow();
    // The message may quote the file (a name or a value of megabytes): it is cut short.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("无法打开项目"),
                    message.isEmpty()
                        ? QStringLiteral("无法打开项目文件“%1”。").arg(kf::shortenedForDisplay(QFileInfo(path).fileName()))
                        : kf::shortenedForDisplay(message, 4 * kf::kShownTextLength),
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("OpenFailureMessage"));
    box.exec();
}

// ---- windows ---------------------------------------------------------------------------------

void AppDelegate::setupInitalContentWC()
{
    if (m_initalContentWC)
        return;
    m_initalContentWC = new InitalContentWindowController;
    fillMenuBar(m_initalContentWC->menuBar());
    m_initalContentWC->setFrameCentred(InitalContentWindowController::kBuiltSize);
    QPointer<AppDelegate> self(this);
    m_initalContentWC->jumpMainBlock = [self] {
        if (self)
            self->setupMainWindowController();
    };
    m_initalContentWC->contentViewController()->openProjectBlock = [self] {
        if (self)
            self->openProject();
    };
    m_initalContentWC->contentViewController()->openRecentBlock = [self](const QString& path) {
        if (self)
            self->openChosenProject(path, true);
    };
}

void AppDelegate::setupMainWindowController()
{
    if (m_mainWC && QApplication::activeWindow() == m_mainWC)
        return;
    QPointer<MainWindowController> oldWindow = m_mainWC;
    if (m_homeVC)
        m_homeVC->closePopupWindows();
    VEMediaManager::shareVirualVideo().setDisplayRatio(0);

    auto* home = new HomeViewController;
    auto* window = new MainWindowController(home);
    fillMenuBar(window->menuBar());
    m_homeVC = home;
    m_mainWC = window;
    if (m_initalContentWC)
        home->setInitalWindow(m_initalContentWC);

    // The new window is shown before the old ones go, so that the
    // application never stands without a window in between.
    window->showZoomed();
    if (m_initalContentWC && m_initalContentWC->isVisible())
        m_initalContentWC->close();
    if (oldWindow) {
        oldWindow->hide();
        oldWindow->deleteLater();
    }
}

void AppDelegate::setupAbnormalWC()
{
    if (m_abnormalWC) {
        m_abnormalWC->hide();
        m_abnormalWC->deleteLater();
    }
    delete m_abnormalVC;
    m_abnormalVC = new KFAbnormalViewController(this);
    m_abnormalVC->mDelegate = this;
    if (KFProjectOperations* ops = KFProjectOperations::shared(); ops && !ops->draftFilePath().isEmpty()) {
        const QString draft = ops->draftFilePath();
        const QString owner = KFProjectSaving::draftOwner(draft);
        const QFileInfo file(owner);
        m_abnormalVC->setDraftOwner(owner, file.isFile() && file.lastModified() > QFileInfo(draft).lastModified());
    }
    m_abnormalWC = new KFAbnormalWindowController;
    m_abnormalWC->setContentViewController(m_abnormalVC);
    m_abnormalWC->show();
    m_abnormalWC->raise();
    m_abnormalWC->activateWindow();
}

bool AppDelegate::isStartWindowKey() const
{
    return m_initalContentWC && QApplication::activeWindow() == m_initalContentWC;
}

void AppDelegate::showStartWindowUnlessMainIsKey()
{
    if (m_mainWC && QApplication::activeWindow() == m_mainWC)
        return;
    m_initalContentWC->show();
    m_initalContentWC->raise();
    m_initalContentWC->activateWindow();
}

void AppDelegate::abnormalViewControllerDoneClicked(KFAbnormalViewController*, KFButton*)
{
    KFProjectOperations* ops = KFProjectOperations::shared();
    QString error;
    bool cancelled = false;
    const QString draft = ops ? ops->draftFilePath() : QString();
    if (!draft.isEmpty() && ops->openFileWithProgress(m_abnormalWC, draft, &error, &cancelled)) {
        setupMainWindowController();
        if (!ops->draftFilePath().isEmpty())
            NotificationCenter::defaultCenter().post(kOpenNotification);
        return;
    }
    if (m_quitting)
        return;
    if (ops && !cancelled && !ops->draftFilePath().isEmpty()) {
        // The draft is there but cannot be read: say so and keep it aside,
        // so that it is not offered again at every start.
        showOpenFailure(ops->draftFilePath(), error);
        moveDraftAside();
    }
    setupInitalContentWC();
    showStartWindowUnlessMainIsKey();
}

void AppDelegate::abnormalViewControllerDenyClicked(KFAbnormalViewController*, KFButton*)
{
    // Declined: the draft is kept aside (not removed, the answer may have been a
    // slip), so that the next start does not ask again.
    const QString kept = moveDraftAside();
    if (!kept.isEmpty())
        fprintf(stderr, "%s\n", draftMovedMessage(kept).toLocal8Bit().constData());
    setupInitalContentWC();
    showStartWindowUnlessMainIsKey();
}

// ---- menu commands ----------------------------------------------------------------------------

bool AppDelegate::confirmDiscardChanges()
{
    if (!m_mainWC || !m_mainWC->isVisible() || !ProjectMark::shared().answerNow())
        return true;
    // The save-changes dialog: 是 saves first, 否 drops the changes, 取消 keeps them.
    CloseViewController controller;
    CloseWindowController dialog;
    dialog.setObjectName(QStringLiteral("CloseWindow"));
    dialog.setContentViewController(&controller);
    const int answer = dialog.exec();
    if (answer == CloseWindowController::ResultNo)
        return true;
    if (answer != CloseWindowController::ResultYes)
        return false;
    if (KFProjectManager::sharedManager().projectFile().isEmpty()) {
        const QString path = KFFilePanels::runSavePanel(m_mainWC, kProjectName, QStringLiteral("pve"));
        return !path.isEmpty() && m_homeVC && m_homeVC->saveProjectTo(path);
    }
    NotificationCenter::defaultCenter().post(kSaveNotification);
    return !ProjectMark::shared().changed();
}

void AppDelegate::openProject()
{
    const bool fromStart = isStartWindowKey();
    const QStringList paths = KFFilePanels::runOpenPanel(QApplication::activeWindow());
    if (paths.isEmpty())
        return;
    openChosenProject(paths.constFirst(), fromStart);
}

void AppDelegate::handOverFiles(const QStringList& paths)
{
    m_pendingHandOver = paths;
    // A question or the loading window may be up: the files wait for it.
    whenNothingRuns([this] {
        const QStringList files = std::exchange(m_pendingHandOver, {});
        if (files.isEmpty()) {
            bringToFront();
            return;
        }
        const bool fromStart = !m_mainWC || !m_mainWC->isVisible();
        openChosenProject(files.constFirst(), fromStart);
        bringToFront();
    });
}

void AppDelegate::bringToFront()
{
    QWidget* w = nullptr;
    if (m_mainWC && m_mainWC->isVisible())
        w = m_mainWC;
    else if (m_abnormalWC && m_abnormalWC->isVisible())
        w = m_abnormalWC;
    else if (m_initalContentWC)
        w = m_initalContentWC;
    if (!w)
        return;
    w->show();
    w->raise();
    w->activateWindow();
}

void AppDelegate::terminateBySignal()
{
    if (m_homeVC && m_mainWC && m_mainWC->isVisible()) {
        // The latest state goes into the draft, which is kept for the next start.
        m_homeVC->autosaveDraft();
        NotificationCenter::defaultCenter().post(QStringLiteral("MenuStopNotification"));
        m_homeVC->releasePreview();
    }
    endApplication();
}

void AppDelegate::openChosenProject(const QString& path, bool fromStart)
{
    if (!confirmDiscardChanges())
        return;
    KFProjectOperations* ops = KFProjectOperations::shared();
    QString error;
    bool cancelled = false;
    if (!ops || !ops->openFileWithProgress(QApplication::activeWindow(), path, &error, &cancelled)) {
        if (!cancelled && !m_quitting)
            showOpenFailure(path, error);
        return;
    }
    const bool recoveryAsked = m_abnormalWC && m_abnormalWC->isVisible();
    if (fromStart || recoveryAsked || isStartWindowKey() || !m_mainWC || !m_mainWC->isVisible()) {
        setupMainWindowController();
    } else if (QApplication::activeWindow() != m_mainWC) {
        // Back from the panel and the question: the project loads in the
        // main window once it is the active window again.
        m_mainWC->raise();
        m_mainWC->activateWindow();
    }
    if (recoveryAsked) {
        // Opening another project answers the recovery question: the draft
        // is kept aside, not overwritten by the next auto-save.
        m_abnormalWC->hide();
        const QString kept = moveDraftAside();
        if (!kept.isEmpty())
            tellDraftMoved(kept);
    }
    NotificationCenter::defaultCenter().post(kOpenNotification);
}

void AppDelegate::saveProject()
{
    if (!KFProjectManager::sharedManager().projectFile().isEmpty())
        NotificationCenter::defaultCenter().post(kSaveNotification);
    else
        saveProjectAs();
}

void AppDelegate::saveProjectAs()
{
    if (isStartWindowKey() || !m_mainWC || !m_mainWC->isVisible())
        return;
    const QString path = KFFilePanels::runSavePanel(QApplication::activeWindow(), kProjectName, QStringLiteral("pve"),
                                                    MainMenu::commandName(MainMenu::SaveAs));
    if (path.isEmpty())
        return;
    if (m_homeVC)
        m_homeVC->saveProjectTo(path);
}

void AppDelegate::setPreviewProxies(bool on)
{
    UserDefaults::standard().setBool(QStringLiteral("ProxiesOn"), on);
    if (on && m_mainWC) {
        for (SourceMaterialItem* tile : m_mainWC->findChildren<SourceMaterialItem*>()) {
            const KFTrackMaterialModelPtr m = tile->materialModel();
            if (m && !m->isImage() && m->mediaTotalTime() > 0)
                VEProxyStore::shared().request(m->filePath());
        }
    }
    if (m_homeVC && m_homeVC->videoMainView())
        m_homeVC->videoMainView()->previewFilesChanged();
}

void AppDelegate::archiveProject()
{
    if (isStartWindowKey() || !m_mainWC || !m_mainWC->isVisible())
        return;
    // The archive is named after the project it carries; an unsaved one gets the
    // default project name.
    QString name = QFileInfo(KFProjectManager::sharedManager().projectFile()).completeBaseName();
    if (name.isEmpty())
        name = kProjectName;
    const QString path =
        KFFilePanels::runSavePanel(QApplication::activeWindow(), name, QStringLiteral("zip"), MainMenu::commandName(MainMenu::Archive));
    if (path.isEmpty())
        return;
    KFProjectManager::sharedManager().setArchiveZipFile(path);
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileArchiveProjectNotification"));
}

void AppDelegate::quitApp()
{
    if (m_askingToQuit || m_quitting)
        return;  // a question of this quit is up already
    const QScopedValueRollback asking(m_askingToQuit, true);
    const ExportsOnQuit exports = askAboutRunningExports();
    if (exports == ExportsOnQuit::Stay)
        return;
    // Stopped as asked, before the project's own question: left running while that
    // question waits, an export would write the file the answer said would not be.
    if (exports == ExportsOnQuit::Stop)
        KFExportSuccessController::stopRunningEncodes();
    if (m_homeVC && m_mainWC && m_mainWC->isVisible()) {
        // The close button's own path: the question, the save, the draft removed.
        QPointer<AppDelegate> self(this);
        m_homeVC->closeApplication([self, exports] {
            if (self)
                self->endAfterExports(exports);
        });
        return;
    }
    endAfterExports(exports);
}

void AppDelegate::quitWhileLoading()
{
    if (m_askingToQuit || m_quitting)
        return;
    const QScopedValueRollback asking(m_askingToQuit, true);
    const ExportsOnQuit exports = askAboutRunningExports();
    if (exports != ExportsOnQuit::Stay)
        endAfterExports(exports);
}

namespace {
using ExportRun = KFExportSuccessController::Run;

QList<ExportRun::State> statesOf(const QList<ExportRun>& runs)
{
    QList<ExportRun::State> states;
    for (const ExportRun& run : runs)
        states << run.state();
    return states;
}

// What became of each export the quit question names, a line for each that has
// ended; those still running share the last line.
QString quitQuestionText(const QList<ExportRun>& runs)
{
    QStringList lines;
    QStringList running;
    for (const ExportRun& run : runs) {
        const QString name = QStringLiteral("“%1”").arg(kf::shortenedForDisplay(run.fileName()));
        switch (run.state()) {
        case ExportRun::State::Running:
            running << name;
            break;
        case ExportRun::State::Written:
            lines << AppDelegate::tr("%1 has been exported; the file is written.").arg(name);
            break;
        case ExportRun::State::Failed:
            lines << AppDelegate::tr("Exporting %1 failed: %2").arg(name, run.failure());
            break;
        case ExportRun::State::Stopped:
            lines << AppDelegate::tr("The export of %1 was stopped; no file was written.").arg(name);
            break;
        }
    }
    if (!running.isEmpty())
        lines << AppDelegate::tr("%1 is still being exported. Quitting now stops the export and the file is not written.")
                     .arg(running.join(QStringLiteral("、")));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

AppDelegate::ExportsOnQuit AppDelegate::askAboutRunningExports()
{
    const QList<ExportRun> runs = KFExportSuccessController::runningExports();
    if (runs.isEmpty())
        return ExportsOnQuit::None;
    QMessageBox box(QMessageBox::Question, tr("Quit"), QString(), QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("QuitWhileExportingMessage"));
    // The exports go on while the question is open: it keeps saying what they are now.
    // While one runs the user may wait for it or stop it; once all have ended there is
    // only quitting or staying.
    QList<ExportRun::State> shown;
    QPushButton* wait = nullptr;
    QPushButton* stop = nullptr;
    QPushButton* quit = nullptr;
    QPushButton* stay = nullptr;
    auto tell = [&] {
        shown = statesOf(runs);
        box.setText(quitQuestionText(runs));
        const bool running = shown.contains(ExportRun::State::Running);
        if (stay && running == (wait != nullptr))
            return;
        for (QAbstractButton* b : box.buttons()) {
            box.removeButton(b);
            delete b;
        }
        wait = stop = quit = nullptr;
        if (running) {
            wait = box.addButton(tr("Wait, then quit"), QMessageBox::AcceptRole);
            stop = box.addButton(tr("Stop and quit"), QMessageBox::DestructiveRole);
        } else {
            quit = box.addButton(tr("Quit"), QMessageBox::AcceptRole);
        }
        stay = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(running ? wait : quit);
        box.setEscapeButton(stay);
    };
    tell();
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, &box, [&] {
        if (statesOf(runs) != shown)
            tell();
    });
    poll.start();
    QAbstractButton* chosen = nullptr;
    connect(&box, &QMessageBox::buttonClicked, &box, [&chosen](QAbstractButton* b) { chosen = b; });
    for (;;) {
        chosen = nullptr;
        box.exec();
        if (!chosen || chosen == stay)
            return ExportsOnQuit::Stay;
        // An export ended after the text the choice was made on: "stop" would keep no
        // promise of "no file", and "wait" would pass over a failure. The question asks
        // again, saying what is now.
        if (statesOf(runs) != shown) {
            tell();
            continue;
        }
        if (chosen == wait)
            return ExportsOnQuit::Wait;
        if (chosen == stop)
            return ExportsOnQuit::Stop;
        return ExportsOnQuit::None;
    }
}

bool AppDelegate::waitForExports()
{
    const QList<ExportRun> runs = KFExportSuccessController::runningExports();
    if (!statesOf(runs).contains(ExportRun::State::Running))
        return true;
    QMessageBox box(QMessageBox::Information, tr("Quit"),
                    tr("Waiting for the export to finish; the editor quits once the file is written."),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("WaitForExportsMessage"));
    QPushButton* stop = box.addButton(tr("Stop and quit"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    QPushButton* quit = nullptr;
    box.setEscapeButton(stay);
    QTimer poll;
    poll.setInterval(100);
    connect(&poll, &QTimer::timeout, &box, [&] {
        const QList<ExportRun::State> states = statesOf(runs);
        if (states.contains(ExportRun::State::Running))
            return;
        poll.stop();
        // Every file written: the quit goes on. One that failed is said first, and the
        // user chooses: the editor does not quit as if the file were there.
        if (!states.contains(ExportRun::State::Failed)) {
            box.done(QMessageBox::Ok);
            return;
        }
        box.setIcon(QMessageBox::Warning);
        box.setText(quitQuestionText(runs));
        box.removeButton(stop);
        delete stop;
        stop = nullptr;
        quit = box.addButton(tr("Quit"), QMessageBox::AcceptRole);
        box.setDefaultButton(stay);
    });
    poll.start();
    box.exec();
    QAbstractButton* chosen = box.clickedButton();
    if (chosen && chosen == stay)
        return false;
    if (chosen && chosen == stop)
        KFExportSuccessController::stopRunningEncodes();
    return true;
}

void AppDelegate::endAfterExports(ExportsOnQuit exports)
{
    if (exports == ExportsOnQuit::Wait && !waitForExports())
        return;
    if (exports == ExportsOnQuit::Stop)
        KFExportSuccessController::stopRunningEncodes();
    endApplication();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* modal = QApplication::activeModalWidget();
    const bool exportInFront =
        modal && (qobject_cast<KFExportSuccessWindowController*>(modal) || qobject_cast<KFExportWindowController*>(modal));
    if (event->type() == QEvent::KeyPress && exportInFront) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q)) {
            quitApp();
            return true;
        }
    }
    if (event->type() == QEvent::Close && m_mainWC && watched == m_mainWC.data() && closeBehindExportWindow()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::closeBehindExportWindow()
{
    // The main window's close button behind an export window quits as Ctrl+Q does,
    // asking about the running export first; the close the quit itself makes goes on.
    QWidget* modal = QApplication::activeModalWidget();
    const bool exportInFront =
        modal && (qobject_cast<KFExportSuccessWindowController*>(modal) || qobject_cast<KFExportWindowController*>(modal));
    if (!exportInFront || m_askingToQuit || m_quitting || (m_homeVC && m_homeVC->isClosingWindow()))
        return false;
    QTimer::singleShot(0, this, [this] { quitApp(); });
    return true;
}

void AppDelegate::endApplication()
{
    // Ends at once; a read of a project file stops.
    m_quitting = true;
    KFProjectOpening::cancelReads();
    if (terminator())
        terminator()();
    else
        QCoreApplication::exit(0);
}

void AppDelegate::setTerminator(std::function<void()> terminate)
{
    terminator() = std::move(terminate);
}

int AppDelegate::helpPage(int tag)
{
    if (tag == 100)
        return KFWebPages::Tutorial;
    if (tag == 200)
        return KFWebPages::ProductSite;
    return KFWebPages::Questions;
}

void AppDelegate::showHelp(int tag)
{
    KFWebPages::open(KFWebPages::Page(helpPage(tag)));
}
