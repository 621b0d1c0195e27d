// The main window with the clip edit panel open on one clip of a file.
//   editing-gallery FILE [--type N] [--tab I] [--shot out.png]
// --type: the clip's material type (0 main-track video, 1 picture, 4 picture in
// picture, 12 music, …); --tab: the tab to show; --shot: saves a picture of the
// window and quits.
#include "AppResources.h"
#include "HomeViewController.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFTrackMaterialView.h"
#include "KFTransferController.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "VECompositionBuilder.h"
#include "VEMediaHelper.h"
#include "VENotificationValues.h"

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

// Two separate runs share this function. With --dialog the block below runs its own event loop and
// returns, so the main window and the clip are never built and FILE, --type and --tab have no
// effect.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    AppResources::init();
    QString file, shot;
    unsigned type = 0;
    int tab = 0;
    bool dialog = false;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        // Empty when the option is the last argument. toUInt() and toInt() then give 0, the same
        // value as when the option is left out.
        const QString next = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == QLatin1String("--shot")) { shot = next; ++i; }
        else if (a == QLatin1String("--type")) { type = next.toUInt(); ++i; }
        else if (a == QLatin1String("--tab")) { tab = next.toInt(); ++i; }
        else if (a == QLatin1String("--dialog")) dialog = true;
        else file = a;
    }

    if (dialog) {
        // The reverse conversion dialog at 37.5 %, its job standing still.
        KFReverseJobFunctions still;
        // The handle is a mere token, the address 1: the functions below ignore it and none of
        // them reads through it.
        still.create = [] { return reinterpret_cast<VE_REVERSE>(quintptr(1)); };
        still.setInput = still.setOutput = [](VE_REVERSE, const char*) { return 1; };
        still.encode = [](VE_REVERSE) { return 1; };
        still.progress = [](VE_REVERSE) { return 37.5; };
        still.stop = still.close = [](VE_REVERSE) { return 1; };
        // The controller gets the address of a local, so the table has to outlive the transfer. It
        // does, because app.exec() runs inside this block. It is set before startTransfer() so
        // that the job uses these functions.
        KFTransferController::setJobFunctionsForTesting(&still);
        KFTransferWindowController window;
        auto* c = new KFTransferController;
        c->setFileName(QStringLiteral("转换中..."));
        c->setTitleString(QStringLiteral("倒放"));
        window.setContentViewController(c);
        c->startTransfer();
        window.show();
        // Capturing by reference works because exec() keeps this scope alive until quit(). This
        // mode ends after 400 ms with or without --shot.
        QTimer::singleShot(400, [&] {
            if (!shot.isEmpty())
                window.grab().toImage().save(shot);
            app.quit();
        });
        return app.exec();
    }

    auto* hub = new HomeViewController;
    MainWindowController window(hub);
    window.resize(1500, 950);
    window.show();

    auto item = KFTrackMaterialModel::create();
    item->setMaterialType(type);
    item->setFilePath(QFileInfo(file).absoluteFilePath());
    item->setName(QFileInfo(file).fileName());
    item->setMediaRightTime(2);
    item->setMediaTotalTime(2);
    item->media()->setContrast(35);
    item->media()->setBeautyBlurIntensity(60);
    VECompositionBuilder builder;
    if (!file.isEmpty())
        builder.addMaterialToVirualVideo(item);
    // Lives on the stack until exec() returns. The notification below carries only its address, so
    // it must not go out of scope while the window is in use.
    KFTrackMaterialView clipView;
    clipView.setMaterialModel(item);

    QTimer::singleShot(300, [&] {
        // Posted from the running event loop, 300 ms after the window is shown. The view travels
        // as a QObject*, so a receiver has to take that type out of the variant.
        NotificationCenter::defaultCenter().post(QStringLiteral("videoConfigView"), nullptr,
            {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clipView)}});
        KFEditMainView* panel = hub->editMainView();
        // Tab 0 needs no click, and an index past the end is ignored: with four buttons, 3 is
        // clicked and 4 is not.
        if (tab > 0 && tab < panel->segmentView()->buttons().size())
            panel->segmentView()->buttons()[tab]->click();
        // The second timer starts only after the tab click, which gives the panel 500 ms of event
        // loop to settle before the grab. Without --shot no timer is set and the window stays
        // open.
        if (!shot.isEmpty())
            QTimer::singleShot(500, [&] {
                window.grab().toImage().save(shot);
                app.quit();
            });
    });
    return app.exec();
}
