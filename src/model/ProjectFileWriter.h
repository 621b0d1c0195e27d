#pragma once
// Writing the project file: the header and lines of a save, the file's text
// and the atomic write.
//
// The text is compact JSON in UTF-8, keys in the records' declaration order.
// Escapes:
//  - FilePath, MaterialCover and strDisplayText of an item, TransFile and
//    TransCover of a transition, FontName and Text of a text layer: every
//    character U+4E01..U+9FFE as \uXXXX (lower-case digits) and every line
//    break (LF, or CR LF) as the pair \r\n;
//  - in every text: '"' and '\' escaped, control characters as JSON escapes,
//    "/" never escaped, other characters as UTF-8 (lone surrogates become
//    U+FFFD);
//  - numbers: integers in decimal, floats in their shortest round-trip form;
//    a non-finite float is written as 0.
// Whatever the values hold, the text is valid JSON and reads back to the same
// records.

#include "KFProjectModel.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

namespace ProjectFileWriter {

// What a save knows of the open project (KFProjectManager) and of the screen.
struct Header {
    int64_t aspectRationType = 0;
    int64_t totalTime = 0; // µs
    int64_t seekTime = 0;  // µs
    bool isArchive = false;
    QSize screen;          // the primary screen in pixels; empty when not known
    KFPVEUnknownKeys unknownKeys; // kept from the file the project was opened from
};

// The header facts of the open project (KFProjectManager::sharedManager()),
// with the screen's size when called on the GUI thread.
Header headerFromProjectManager(bool isArchive);

// The primary screen's size. Screens are GUI objects: on any other thread than
// the GUI thread, and without a GUI application, the answer is empty. A writer
// on a background thread is handed the size read on the GUI thread.
QSize primaryScreenSize();

// One track of the timeline in track order, with the records of its items
// (made by the item mapping with lineTypeForTrackType(trackType) as their
// track type).
struct Track {
    int64_t trackType = 0;
    QList<KFPVEMaterialModelPtr> materials;
    KFPVEUnknownKeys unknownKeys; // kept from the line the track was read from
};

// Builds the project record of one save: header facts, machine facts, count
// keys, and one line per track that holds items.
KFProjectModelPtr buildProjectModel(const Header& header, const QList<Track>& tracks);

// The file's text for a record tree.
QByteArray toText(const KFProjectModel& model);

// Writes the text atomically (a temporary file renamed over the target).
// On failure returns false and, when given, sets a message for the user (on a
// full disk, that the disk is full and that the file there is kept as it was).
bool writeFile(const QString& path, const KFProjectModel& model, QString* errorMessage = nullptr);

} // namespace ProjectFileWriter
