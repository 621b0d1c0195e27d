/*
 * Saves each visible top-level window, tooltips apart, as a PNG, either on a direct call or once
 * from a single-shot timer set up from the environment. The timer needs the running event loop,
 * and only windows visible when it fires are in the pictures.
 */
#include "KFScreenshots.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace KFScreenshots {

QStringList grabWindows(const QString& folder)
{
    QStringList out;
    if (!QDir().mkpath(folder))
        return out;
    int unnamed = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::ToolTip)
            continue;
        QString name = w->objectName();
        if (name.isEmpty())
            name = QStringLiteral("window%1").arg(++unnamed);
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        if (w->grab().save(path))
            out.append(path);
    }
    return out;
}

void armFromEnvironment()
{
    const QString folder = qEnvironmentVariable("REELWRIGHT_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("REELWRIGHT_SCREENSHOT_DELAY_MS", &ok);
    // A missing or non-numeric value clears ok and a negative one is refused, so both wait 1500
    // ms; 0 is kept.
    if (!ok || delay < 0)
        delay = 1500;
    const bool quit = qEnvironmentVariable("REELWRIGHT_SCREENSHOT_QUIT") == QLatin1String("1");
    QTimer::singleShot(delay, qApp, [folder, quit] {
        grabWindows(folder);
        if (quit)
            QCoreApplication::exit(0);
    });
}

} // namespace KFScreenshots
