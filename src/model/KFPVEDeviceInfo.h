#pragma once
// Facts about the machine that saves a project, for the project file's header.

#include <QString>

class DeviceInfo {
public:
    // Name and version of the operating system, e.g. "Debian GNU/Linux 12 (bookworm)".
    static QString getOperatingSystem();
    // Name of the display chipset, or a null text when the machine names none.
    // Cheap (a few small system files), so it may be asked for every save.
    static QString getDisplayDevice();
};
