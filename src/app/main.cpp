#include "AppDelegate.h"
#include "AppIdentity.h"
#include "AppResources.h"
#include "KFAppVersion.h"
#include "KFDefaultProjectOperations.h"
#include "KFArchiveProgressViewController.h"
#include "KFWebPages.h"
#include "KFWorkspace.h"
#include "KFScreenshots.h"
#include "KFBottomMainView.h"
#include "KFExportViewController.h"
#include "KFTextCaptionBuilder.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppIdentity::apply();
    QApplication::setApplicationDisplayName(AppIdentity::applicationName());
    QApplication::setApplicationVersion(KFAppVersion::buildVersion());
    AppResources::init();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/reelwright.svg")));
    // Closing the last window quits.
    QApplication::setQuitOnLastWindowClosed(true);

    KFDefaultProjectOperations operations;
    KFProjectOperations::setShared(&operations);
    // Text and text-template items reach the engine as captions through this.
    KFTextCaptionBuilder::install();
    // The main menu's export command opens the export dialog over the active window.
    KFExportWindowController::observeMenuCommand([] { return QApplication::activeWindow(); }, [] {
        QWidget* w = QApplication::activeWindow();
        KFBottomMainView* timeline = w ? w->findChild<KFBottomMainView*>() : nullptr;
        return timeline ? timeline->materialViewDic() : KFProjectManager::sharedManager().materialArrayDic();
    });

    // Files handed over on the command line (options left to Qt).
    QStringList files;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (!args.at(i).startsWith(QLatin1Char('-')))
            files.append(QFileInfo(args.at(i)).absoluteFilePath());
    }

    KFArchiveProgressViewController::setRevealFileHandler(
        [](const QString& path) { KFWorkspace::selectFile(path); });
    KFArchiveProgressViewController::setServiceHandler(
        [] { KFWebPages::open(KFWebPages::CustomerService); });

    AppDelegate delegate;
    delegate.launch(files);
    KFScreenshots::armFromEnvironment();
    const int rc = app.exec();
    KFProjectOperations::setShared(nullptr);
    return rc;
}
