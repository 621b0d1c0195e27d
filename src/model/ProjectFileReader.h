#pragma once
// Reading the project file.
//
// A file that cannot be read, is empty, is not valid JSON (corrupt or cut
// short) or is too large fails with a message the caller can show; no record
// is returned then. A valid JSON text whose top level is not an object reads
// as a project without lines. Keys that are absent, or whose values have the
// wrong JSON type, read as 0, no text, no record or an empty list; numbers out
// of a field's range are clamped to it.

#include "KFProjectModel.h"

#include <QByteArray>
#include <QString>

namespace ProjectFileReader {

struct Result {
    KFProjectModelPtr model; // null on failure
    QString errorMessage;    // empty on success
    bool ok() const { return model != nullptr; }
};

// Largest project file accepted (the writer's limit too).
constexpr qint64 kMaxFileSize = KFPVE::kMaxProjectFileSize;

// Maps the text onto records as they stand in the file (LineType as written,
// lines in file order).
Result parse(const QByteArray& text);

// Reads a project file for opening: parse, then KFPVE::orderLines (LineType
// becomes the timeline's track type, skipped lines dropped, lines ordered).
Result readFile(const QString& path);

} // namespace ProjectFileReader
