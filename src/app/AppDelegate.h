#pragma once
// The application's start-up and window flow, and the menu commands.
//
// It owns the three window controllers: the start window (built once and
// kept), the main window with its hub (rebuilt each time a project begins),
// and the recovery dialog. At launch it shows the start window, or the
// recovery dialog when a draft is left from a run that did not end normally;
// a project file given on the command line opens at once (the first only).
// The menu commands are turned into notifications ("Menu…"); open, save,
// save as and archive run their file panels first.

#include "HomeViewController.h"
#include "InitalContentWindowController.h"
#include "KFAbnormalWindowController.h"
#include "MainWindowController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class MainMenu;
class QMenu;
class QMenuBar;
class QWidget;

class WindowCloseWatcher;

class AppDelegate : public QObject, public KFAbnormalVCDelegate {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the running application (null when none).
    static AppDelegate* shared();

    InitalContentWindowController* initalContentWC() const { return m_initalContentWC; }
    MainWindowController* mainWC() const { return m_mainWC; }
    HomeViewController* homeVC() const { return m_homeVC; }
    KFAbnormalWindowController* abnormalWC() const { return m_abnormalWC; }
    bool isFromOpen() const { return m_isFromOpen; }
    // The application's Help menu, titled "unused", placed nowhere.
    QMenu* helpMenu() const { return m_helpMenu; }
    MainMenu* mainMenu() const { return m_mainMenu; }

    // Launch: the two menu keys, the handed-over files (first one only), then
    // the start window or the recovery dialog.
    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();
    void launch(const QStringList& files);
    // Opens the first of the files handed over by the system.
    void openFiles(const QStringList& paths);
    bool openFile(const QString& path);
    // Files handed over by a later start of the editor: the first opens as
    // "打开项目" opens a chosen file; none brings the editor to the front.
    // Waits while a modal window runs.
    void handOverFiles(const QStringList& paths);
    // SIGINT or SIGTERM: the draft is written once more, playback stops, the
    // preview is released and the application ends, keeping the draft.
    void terminateBySignal();

    void setupInitalContentWC();
    void setupMainWindowController();
    void setupAbnormalWC();

    // KFAbnormalVCDelegate
    void abnormalViewControllerDoneClicked(KFAbnormalViewController* c, KFButton* b) override;
    void abnormalViewControllerDenyClicked(KFAbnormalViewController* c, KFButton* b) override;

    // Menu commands.
    void openProject();
    void saveProject();
    void saveProjectAs();
    void archiveProject();
    // 预览使用轻量副本: the preview plays heavy files' proxies (on) or their originals
    // (off, and none is made). On, the bin's films are asked for theirs again.
    void setPreviewProxies(bool on);
    // Ends the application as the user asks it to (退出, Ctrl+Q). An export still
    // running is asked about first (wait for it, or stop it), then the open project
    // is closed as the window's close button closes it: unsaved work is asked about
    // (是/否/取消), and a closed project leaves no draft behind. 取消 at either
    // question keeps everything running.
    void quitApp();
    // Quitting from a loading window: the exports are asked about, the read stops
    // and nothing else is asked (the project being read is not open yet).
    void quitWhileLoading();
    // What ends the application (QCoreApplication::exit(0) unless replaced).
    static void setTerminator(std::function<void()> terminate);
    void showHelp(int tag);
    // The web page (KFWebPages::Page) of a help item's tag: 100 the tutorial,
    // 200 the product page, any other the questions page.
    static int helpPage(int tag);

    // A draft left from an earlier run, kept under a time-stamped name in the
    // "DraftBackup" folder beside the draft folder; answers the new path ("" when
    // there was no draft or it could not be moved).
    // Only the newest kKeptDrafts stay; older ones are removed.
    static QString moveDraftAside();
    // The one line that tells where a draft was moved.
    static QString draftMovedMessage(const QString& newPath);
    // The message shown when a draft was moved aside at launch (null when none).
    QWidget* draftMovedNotice() const { return m_draftMovedNotice; }
    static constexpr int kKeptDrafts = 5;
    static void pruneKeptDrafts(const QString& folder);
    // The menu bar of a window of the application.
    void fillMenuBar(QMenuBar* bar);

protected:
    // Ctrl+Q reaches quitApp() from the export windows too, which are modal and
    // keep the menus out of reach.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What quitting does with the exports still running: none, wait for them, or stop them.
    enum class ExportsOnQuit { None, Wait, Stop, Stay };
    ExportsOnQuit askAboutRunningExports();
    // Waits (with a window saying so) until no export runs; false when the user
    // gives up waiting and stays.
    bool waitForExports();
    void endAfterExports(ExportsOnQuit exports);
    bool m_askingToQuit = false;
    // The main window's close asked for while an export window is in front: answers
    // true when it is taken as a quit (asked about the export; see quitApp()).
    bool closeBehindExportWindow();
    std::unique_ptr<WindowCloseWatcher> m_closeWatcher;
    // Ends the application at once (QCoreApplication::exit unless replaced);
    // a read of a project file stops.
    void endApplication();
    // Shows the start window in front unless the main window is active.
    void showStartWindowUnlessMainIsKey();
    bool isStartWindowKey() const;
    // Asks before the open project with unsaved changes is replaced; true when
    // the open may go on (saved, or the changes dropped).
    bool confirmDiscardChanges();
    void showOpenFailure(const QString& path, const QString& message);
    // Opens a chosen project file as "打开项目" does (asking about unsaved
    // changes first); `fromStart` when the start window was in front.
    void openChosenProject(const QString& path, bool fromStart);
    void tellDraftMoved(const QString& newPath);
    // Runs `work` from the event loop once no modal window runs and no
    // project waits to load.
    void whenNothingRuns(std::function<void()> work);
    void bringToFront();

    QPointer<InitalContentWindowController> m_initalContentWC;
    QPointer<MainWindowController> m_mainWC;
    QPointer<HomeViewController> m_homeVC;
    QPointer<KFAbnormalWindowController> m_abnormalWC;
    QPointer<KFAbnormalViewController> m_abnormalVC;
    bool m_isFromOpen = false;
    bool m_launched = false;
    bool m_quitting = false;
    QMenu* m_helpMenu = nullptr;
    MainMenu* m_mainMenu = nullptr;
    QStringList m_pendingHandOver;
    QPointer<QWidget> m_draftMovedNotice;
};
