#pragma once
// Facts about the machine that saves a project, for the project file's header.

#include <QString>

class DeviceInfo {
public:
    // Name and version of the operating system, e.g. "Debian GNU/Linux 12 (bookworm)";
    // read once per run.
    static QString getOperatingSystem();
    // Name of the display chipset, or a null text when the machine names none.
    // Read once per run; later calls answer the same text.
    static QString getDisplayDevice();
};
