/*
 * Hands the project operations to KFProjectOpening and KFProjectSaving and reduces their results
 * to a bool and an optional message. Loading and archiving also put up a modal window: it is
 * built, given its view and the quit keys, and then run, with the caller held in runModal() until
 * the run ends. Opening with progress has two stages, a read inside the window and an adoption of
 * the result after it. The archive window is the one thing remembered between calls, so that
 * closeArchiveWindow() can end it from elsewhere.
 */
#include "KFDefaultProjectOperations.h"

#include "AppDelegate.h"
#include "KFArchiveProgressViewController.h"
#include "KFOpenProgressViewController.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"

#include <QAction>
#include <QKeySequence>
#include <QPointer>

namespace {

// The loading and archive windows are modal: the menus' quit is out of reach
// while one is up, so each window answers the quit keys itself. Over an open
// project (the archive window) the quit is the menu's own: unsaved work is
// asked about first.
enum class QuitOver { Loading, Project };

// Must be called before runModal(), which returns only when the window is done. The action is a
// child of the window and goes away with it.
void answerQuitKeys(QWidget* window, QuitOver over = QuitOver::Loading)
{
    auto* quit = new QAction(window);
    quit->setObjectName(over == QuitOver::Loading ? QStringLiteral("QuitWhileLoading") : QStringLiteral("QuitOverProject"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(quit, &QAction::triggered, window, [over, window] {
        AppDelegate* app = AppDelegate::shared();
        if (!app)
            return;
        if (over == QuitOver::Loading) {
            app->quitWhileLoading();
            return;
        }
        // quitApp() may close the project and destroy this window with it, so the window is
        // reached only through a guarded pointer afterwards.
        const QPointer<QWidget> box(window);
        app->quitApp();
        // The project closed by the quit takes the box over it along (a
        // running archive stops); 取消 in the question keeps both.
        QWidget* owner = box ? box->parentWidget() : nullptr;
        // A hidden owner means that the project was closed. With the owner still visible the quit
        // was declined, and the box goes on undisturbed.
        if (box && box->isVisible() && owner && !owner->isVisible()) {
            // A progress view is ended through its own cancel path, so that the work behind it
            // stops too; a box without one is simply closed.
            if (auto* view = box->findChild<KFProgressViewController*>())
                view->cancelButtonClicked();
            else
                box->close();
        }
    });
    // A shortcut works only once its action has been added to a widget.
    window->addAction(quit);
}

} // namespace

QString KFDefaultProjectOperations::draftFilePath()
{
    return KFProjectSaving::draftFilePath();
}

// The message is written only on failure and only if the caller passed a string; on success that
// string keeps its old content.
bool KFDefaultProjectOperations::openFile(const QString& path, QString* errorMessage)
{
    const KFProjectOpenResult r = KFProjectOpening::openFile(path);
    if (!r.ok && errorMessage)
        *errorMessage = r.errorMessage;
    return r.ok;
}

bool KFDefaultProjectOperations::openDraftFile(QString* errorMessage)
{
    const KFProjectOpenResult r = KFProjectOpening::openDraftFile();
    if (!r.ok && errorMessage)
        *errorMessage = r.errorMessage;
    return r.ok;
}

// There are three outcomes: true when the project is open, false with `cancelled` set when the
// read did not finish, and false with a message when adopting it failed.
bool KFDefaultProjectOperations::openFileWithProgress(QWidget* parent, const QString& path, QString* errorMessage,
                                                      bool* cancelled)
{
    // Cleared at the start, so the caller's flag is defined on each path out.
    if (cancelled)
        *cancelled = false;
    auto* window = new KFOpenProgressWindowController(parent);
    window->setObjectName(QStringLiteral("KFReadProjectWindow"));
    auto* view = new KFReadProgressViewController(path);
    window->setContentViewController(view);
    answerQuitKeys(window);
    window->runModal();
    const bool finished = view->isFinished();
    // Taken by value, because the view goes away with the window while the result is still needed
    // for adoptFile().
    const ProjectFileReader::Result read = view->result();
    window->deleteLater();
    if (!finished) {
        // Cancelled, closed, or the application is quitting: the read stops.
        KFProjectOpening::cancelReads();
        if (cancelled)
            *cancelled = true;
        // No message is set here; `cancelled` is what tells this apart from a failed open.
        return false;
    }
    const KFProjectOpenResult r = KFProjectOpening::adoptFile(path, read);
    if (!r.ok && errorMessage)
        *errorMessage = r.errorMessage;
    return r.ok;
}

bool KFDefaultProjectOperations::deleteDraftFile()
{
    return KFProjectSaving::deleteDraftFile();
}

void KFDefaultProjectOperations::clearProjectData()
{
    KFProjectSaving::clearProjectData();
}

// `markText` is passed straight on to the saving call, and may be null as its default in the class
// shows.
bool KFDefaultProjectOperations::saveProjectToFile(const QString& path,
                                                   const KFProjectManager::CategoryList& rows,
                                                   const KFProjectManager::MaterialDic& items,
                                                   QString* errorMessage, QByteArray* markText)
{
    const KFProjectWriteResult r = KFProjectSaving::savePVEToFile(path, rows, items, markText);
    if (!r.ok && errorMessage)
        *errorMessage = r.errorMessage;
    return r.ok;
}

// Only success or failure is returned; the reason for a failed draft is dropped.
bool KFDefaultProjectOperations::saveDraft(const KFProjectManager::CategoryList& rows,
                                           const KFProjectManager::MaterialDic& items)
{
    return KFProjectSaving::savePVEToDraftWithArray(rows, items).ok;
}

void KFDefaultProjectOperations::saveDraftInBackground(const KFProjectManager::CategoryList& rows,
                                                       const KFProjectManager::MaterialDic& items,
                                                       std::function<void(bool)> done, QObject* context)
{
    KFProjectSaving::savePVEToDraftInBackground(
        rows, items,
        [done = std::move(done)](const KFProjectWriteResult& r) {
            if (done)
                done(r.ok);
        },
        context);
}

// Takes a model that is already formed instead of rows and items. True says only that the save was
// handed over; its outcome comes through `done`. For a null model the answer is false and `done`
// is not called.
bool KFDefaultProjectOperations::saveDraftInBackground(std::shared_ptr<const KFProjectModel> formed,
                                                       std::function<void(bool)> done, QObject* context)
{
    if (!formed)
        return false;
    KFProjectSaving::savePVEToDraftInBackground(
        std::move(formed),
        [done = std::move(done)](const KFProjectWriteResult& r) {
            if (done)
                done(r.ok);
        },
        context);
    return true;
}

void KFDefaultProjectOperations::prepareDraft(int items)
{
    KFProjectSaving::prepareDraft(items);
}

void KFDefaultProjectOperations::runOpenProgress(QWidget* parent, std::function<void()> completed,
                                                 std::function<void()> canceled)
{
    // Kept until the load has ended: closing the window by its own close only
    // ends the modal run, and the load's completion still arrives.
    auto* window = new KFOpenProgressWindowController(parent);
    window->setObjectName(QStringLiteral("KFOpenProgressWindow"));
    auto* view = new KFOpenProgressViewController;
    window->setContentViewController(view);
    // The window is the context of both connections, so neither callback can run once it has been
    // destroyed.
    QObject::connect(view, &KFOpenProgressViewController::completed, window, [window, completed] {
        window->deleteLater();
        if (completed)
            completed();
    });
    QObject::connect(view, &KFOpenProgressViewController::canceled, window, [window, canceled] {
        window->deleteLater();
        if (canceled)
            canceled();
    });
    answerQuitKeys(window);
    // The window is not released after this returns, because the load may still be running; the
    // two handlers above do that.
    window->runModal();
}

// An archive window still up from an earlier call is closed first, so that the member has a single
// window to track.
void KFDefaultProjectOperations::runArchive(QWidget* parent, const KFProjectManager::CategoryList& rows,
                                            const KFProjectManager::MaterialDic& items)
{
    closeArchiveWindow();
    auto* window = new KFArchiveProgressWindowController(parent);
    window->setObjectName(QStringLiteral("KFArchiveProgressWindow"));
    auto* view = new KFArchiveProgressViewController;
    view->categoryArray = rows;
    view->materialViewDic = items;
    window->setContentViewController(view);
    m_archiveWindow = window;
    answerQuitKeys(window, QuitOver::Project);
    window->runModal();
    // closeArchiveWindow() may have cleared the member, or another run replaced it, while this one
    // was modal; only this run's own entry is reset.
    if (m_archiveWindow == window)
        m_archiveWindow = nullptr;
    window->deleteLater();
}

// Does nothing when no archive window is up.
void KFDefaultProjectOperations::closeArchiveWindow()
{
    if (!m_archiveWindow)
        return;
    KFArchiveProgressWindowController* w = m_archiveWindow;
    // Cleared before the window is ended, so a call arriving during the close finds nothing left
    // to do.
    m_archiveWindow = nullptr;
    // Ends the modal run first, which lets the runArchive() waiting in runModal() continue.
    w->endModalSession();
    w->close();
    w->deleteLater();
}
