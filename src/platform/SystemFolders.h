#pragma once
// The system's own folders (/proc, /sys, /dev and below): no place for a user's files,
// and no place to start a file chooser in, which reads what it lists and can block for
// good on a file such as /proc/kmsg.

#include <QString>

// Whether `path` is one of those folders or lies below one, links followed.
bool isSystemFolder(const QString& path);
