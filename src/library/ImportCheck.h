#pragma once
// Why a file cannot join the media bin, in words for the user: the bin names every file
// it leaves out, with the reason, in one message after an import.
#include <QList>
#include <QString>
#include <QStringList>

struct ImportRefusal {
    QString path;
    QString reason;
};

namespace ImportCheck {

// The reason for a file whose type the import does not take.
QString unsupportedType(const QString& path);
// Why the file cannot be read at all, asked before the engine sees it (gone, not a
// regular file such as a FIFO or device, no permission), or empty.
QString unreadable(const QString& path);
// Why the engine refused a file it was given: a picture beyond its pixel budget is too
// large; anything else is damaged or no media file.
QString refusedByEngine(const QString& path);

// The reason for a file the bin holds already.
QString alreadyInBin();

// Of the given paths (those a user chose or dropped, and the files met in chosen
// folders), the files that the import does not take, each once with its reason: a
// type it does not take, a file that is gone (a broken link among them), or a link
// that leads out of the chosen folder it was met in.
QList<ImportRefusal> unsupportedAmong(const QStringList& chosen);

// The message naming the refused files: one line each, "name: reason", the first
// kShownInMessage of them and then how many more there are.
constexpr int kShownInMessage = 20;
QString messageFor(const QList<ImportRefusal>& refused);
// Every line, for the message's details when it could not name them all.
QString allLines(const QList<ImportRefusal>& refused);

} // namespace ImportCheck
