// library-gallery [--shot bin.png] [--sheet-shot sheet.png] [FILE_OR_FOLDER...]
// library-gallery --panel-shots DIR [--server ADDR]: the whole panel, one picture per tab
#include "KFFileManager.h"
#include "MainAPI.h"
#include "SourceMainView.h"
#include "SourceMaterialView.h"
#include "SourceLocalView.h"
#include "VEMediaHelper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTimer>

#include <thread>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QString shot, sheetShot, panelShots;
    QStringList inputs;
    // Taken from Qt, which has already removed the options it handles itself; mid(1) drops the
    // program name.
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        // The bounds test comes first so that args[++i] stays inside the list. The increment also
        // keeps the value from being read as an input on the next round.
        if (args[i] == QLatin1String("--shot") && i + 1 < args.size())
            shot = args[++i];
        else if (args[i] == QLatin1String("--sheet-shot") && i + 1 < args.size())
            sheetShot = args[++i];
        else if (args[i] == QLatin1String("--panel-shots") && i + 1 < args.size())
            panelShots = args[++i];
        else if (args[i] == QLatin1String("--server") && i + 1 < args.size())
            MainAPI::setServerAddress(args[++i]);
        else
            inputs << args[i];
    }
    // A run of its own: it returns before the import window is made, so the inputs and the other
    // two picture options play no part.
    if (!panelShots.isEmpty()) {
        SourceMainView panel;
        panel.resize(600, 800);
        panel.show();
        // The event loop runs for four seconds before the first picture, time for the panel's
        // start-up work and any replies to arrive.
        QTimer::singleShot(4000, [&] {
            // The menu must have at least eight rows, since rows()[tab] is read without a check.
            // The pictures are tab_0.png to tab_7.png; save() does not create the folder.
            for (int tab = 0; tab < 8; ++tab) {
                panel.sourceMenuViewSelectedAtIndex(panel.menuView(), tab);
                panel.menuView()->sourceMenuItemCilcked(panel.menuView()->rows()[tab]);
                // The loop never returns to the event loop between tabs, so pending layout and
                // paint events are handled here, before the grab.
                QApplication::processEvents();
                panel.grab().save(panelShots + QStringLiteral("/tab_%1.png").arg(tab));
            }
            app.quit();
        });
        return app.exec();
    }
    QWidget window;
    window.resize(640, 620);
    auto* lay = new QHBoxLayout(&window);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bin = new SourceLocalView;
    lay->addWidget(bin);
    window.show();
    window.activateWindow();

    if (!sheetShot.isEmpty()) {
        // Slow the probe down so the sheet can be seen halfway.
        KFImportProgressControll::setProbe([](const QString& p) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return VEMediaHelper::getLocalMediaInfo(p);
        });
        // Connected before openFiles() runs in the timer below; a sheet announced earlier would be
        // missed. The sheet is the context object of the inner connection, which therefore ends
        // with it.
        QObject::connect(bin, &SourceLocalView::importSheetShown, bin, [sheetShot](KFImportProgressControll* sheet) {
            QObject::connect(sheet, &KFImportProgressControll::progressShown, sheet,
                             [sheet, sheetShot](const QString&) {
                                 // Static, so it counts across all sheets of the process: one
                                 // picture is saved, at the second update, and an import with a
                                 // single update saves none.
                                 static int updates = 0;
                                 if (++updates == 2)  // halfway through a short import
                                     sheet->window()->grab().save(sheetShot);
                             });
        });
    }
    // The import starts once the window has been up for 300 ms. The picture follows 500 ms after
    // openFiles() returns; without --shot the window stays open.
    QTimer::singleShot(300, [&] {
        if (!inputs.isEmpty())
            bin->openFiles(KFFileManager::sharedManager().findFilesInDirectorys(inputs));
        if (!shot.isEmpty()) {
            QTimer::singleShot(500, [&] {
                window.grab().save(shot);
                app.quit();
            });
        }
    });
    return app.exec();
}
