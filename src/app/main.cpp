#include "AppDelegate.h"
#include "AppIdentity.h"
#include "AppLook.h"
#include "AppResources.h"
#include "Dispatch.h"
#include "KFAppVersion.h"
#include "KFDefaultProjectOperations.h"
#include "KFArchiveProgressViewController.h"
#include "KFWebPages.h"
#include "KFWorkspace.h"
#include "KFScreenshots.h"
#include "KFTrackMainView.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFTextCaptionBuilder.h"
#include "OrbitalTextView.h"
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "WorkPlaces.h"

#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "rdve.h"

#include <QApplication>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>
#include <QIcon>
#include <QPixmap>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
// How long quitting waits for background work to end.
constexpr int kQuitGraceMs = 3000;
}

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // Pictures (a frame of 1 MB and more, in the preview's decoders, an export's encoder
    // and the export dialog's sample encodes) are mapped for themselves and given back
    // when freed. With glibc's own moving bound, each freed picture raised the bound
    // and later ones stayed in the heaps of the threads that made them: the editor held
    // 1.8 GB after fourteen visits to the export dialog on a 26 s film at 1920x1080 (240
    // MB before), and 250-280 MB with this bound.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    AppLook::setSystemLocaleBeforeApplication();
    QApplication app(argc, argv);
    AppLook::restoreLocaleAfterApplication();
    AppIdentity::apply();
    QApplication::setApplicationDisplayName(AppIdentity::applicationName());
    QApplication::setApplicationVersion(KFAppVersion::buildVersion());

    // Files handed over on the command line (options left to Qt).
    QStringList files;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1Char('-')))
            files.append(QFileInfo(args.at(i)).absoluteFilePath());
    }

    // One editor per user: a later start hands its files to the running one.
    SingleInstance instance(AppIdentity::appCacheDir());
    switch (instance.start(files)) {
    case SingleInstance::Role::HandedOver:
        return 0;
    case SingleInstance::Role::Failed:
        fprintf(stderr, "reelwright: %s\n", instance.errorString().toLocal8Bit().constData());
        return 1;
    case SingleInstance::Role::Primary:
        break;
    }
    // No other editor can be writing the draft now: what a killed one left goes, and
    // so do the working files of archives and exports it was killed in.
    KFProjectSaving::removeDraftLeftovers();
    WorkPlaces::setRegistry(AppIdentity::appCacheDir() + QStringLiteral("/work-places"));
    WorkPlaces::sweep();

    AppLook::installTranslations();
    AppLook::applyDarkLook(app);
    AppResources::init();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/reelwright.svg")));
    // Closing the last window quits.
    QApplication::setQuitOnLastWindowClosed(true);

    KFDefaultProjectOperations operations;
    KFProjectOperations::setShared(&operations);
    // Text and text-template items reach the engine as captions through this.
    KFTextCaptionBuilder::install();
    // The edit panel shows the text panel for text items.
    OrbitalTextView::install();
    // The timeline's export command (toolbar and menu) opens the export dialog.
    KFTrackMainView::setExportOpener(
        [](QWidget* parent, const KFProjectManager::MaterialDic& rows, double, bool) {
            KFExportWindowController::openForTimeline(parent, rows);
        });

    KFArchiveProgressViewController::setRevealFileHandler(
        [](const QString& path) { KFWorkspace::selectFile(path); });
    KFArchiveProgressViewController::setServiceHandler(
        [] { KFWebPages::open(KFWebPages::CustomerService); });

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate,
                     [&delegate](const QStringList& handed) { delegate.handOverFiles(handed); });
    // Ctrl+C and SIGTERM end the editor through its own closing path.
    SignalWatcher signalWatcher({SIGINT, SIGTERM});
    QObject::connect(&signalWatcher, &SignalWatcher::signalled, &delegate,
                     [&delegate](int) { delegate.terminateBySignal(); });
    // Launched from the event loop: a project given here is read behind its
    // loading window, and a quit while it is read must find a loop to end.
    QTimer::singleShot(0, &delegate, [&delegate, files] {
        delegate.launch(files);
        KFScreenshots::armFromEnvironment();
    });
    const int rc = app.exec();
    KFProjectOperations::setShared(nullptr);
    // Work still running in the background (a load reading a stalled file) is told to
    // stop; what will not stop soon must not keep the program alive without a window.
    // Files are only ever replaced whole, so ending here loses nothing written.
    KFProjectOpening::cancelReads();
    KFProjectManager::sharedManager().setIsCancelOpen(true);
    KFProjectManager::sharedManager().setIsCancelArchive(true);
    rdVECancelPendingOpens();
    // An export still encoding is stopped, so no partial file stays behind.
    KFExportSuccessController::stopRunningEncodes();
    if (!QThreadPool::globalInstance()->waitForDone(kQuitGraceMs) || !dispatch::waitForLongWork(kQuitGraceMs)) {
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
