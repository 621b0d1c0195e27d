#include "KFPVEDeviceInfo.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

// Both facts are read once per run (thread-safe static initialisation) and
// reused by every save and every draft.
QString DeviceInfo::getOperatingSystem()
{
    static const QString name = QSysInfo::prettyProductName();
    return name;
}

static QString readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.read(4096)).trimmed();
}

static QString readDisplayDevice()
{
    // The first graphics card the kernel lists: its driver and PCI id.
    const QDir drm(QStringLiteral("/sys/class/drm"));
    QStringList cards = drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& card : cards) {
        if (card.contains(QLatin1Char('-'))) // connectors such as card0-HDMI-A-1
            continue;
        const QString uevent = readSmallFile(drm.filePath(card + QStringLiteral("/device/uevent")));
        QString driver, pciId;
        for (const QString& line : uevent.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("DRIVER=")))
                driver = line.mid(7).trimmed();
            else if (line.startsWith(QLatin1String("PCI_ID=")))
                pciId = line.mid(7).trimmed();
        }
        if (driver.isEmpty() && pciId.isEmpty())
            continue;
        if (pciId.isEmpty())
            return driver;
        if (driver.isEmpty())
            return pciId;
        return QStringLiteral("%1 (%2)").arg(driver, pciId);
    }
    return QString();
}

QString DeviceInfo::getDisplayDevice()
{
    static const QString device = readDisplayDevice();
    return device;
}
