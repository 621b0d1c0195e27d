#pragma once
// Reading the project file.
//
// A file that cannot be read, is empty, is not valid JSON (corrupt or cut
// short) or is too large fails with a message the caller can show; no record
// is returned then. So does a file whose structure is not a project's: a top
// level that is not an object, a list that is not a list, a record that is not
// an object, a field of the wrong kind (a text where a number belongs, or the
// other way round), a line whose LineType is no kind of track (it could only be
// left out, and a save would then delete it), a type code (LineType,
// MaterialType, TextType) that is negative or a fraction (it would be read as
// another kind), a line of kind 5 that holds items (no track of that kind
// does), an item whose MaterialType is neither its line's LineType, 0, nor the
// kind of an item such a line holds, an item time that is negative or
// lies beyond what a project can hold (KFPVE::kMaxTimeMicros). Such a file is
// refused as damaged, naming the line, the item and the key, and is never
// opened as something it is not (an empty project that one save would write
// over the user's file). So is a record in which a key of the format comes
// twice (which value was meant cannot be told), naming the key. A file of more
// lines or items than a project may hold (KFPVE::kMaxProjectLines,
// kMaxProjectItems) is refused as too large; they are counted in the text as
// it is read, before anything of it is built. So is a file of more lines of one
// kind of track than the timeline grows that kind to (KFPVE::maxLinesOfTrackType),
// counted as the lines are read. So is a file of more regions or
// text layers than a clip or a project may hold (KFPVE::kMaxRegionsPerClip and
// the others), counted as the text is parsed (ProjectFileParse).
//
// Keys this version does not know, on any record, are kept with their values
// as the file wrote them (KFPVEUnknownKeys) for the writer to write back.
//
// Absent keys, and keys whose value is null, read as 0, no text, no record or
// an empty list; the factors whose neutral value is 1 (speed, volume, opacity)
// read as 1. A flag or number may be written as true or false. Numbers out of
// a field's type are clamped to it; fractions of integer fields are dropped.
// Whether a value lies in the range the editor offers is the item reader's
// concern (ProjectItemMapping).

#include "KFProjectModel.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace ProjectFileReader {

struct Result {
    KFProjectModelPtr model; // null on failure
    QString errorMessage;    // empty on success, and when the read was cancelled
    bool cancelled = false;  // the read was stopped by its caller
    bool ok() const { return model != nullptr; }
};

// Largest project file accepted (the writer's limit too).
constexpr qint64 kMaxFileSize = KFPVE::kMaxProjectFileSize;

// Asked now and then while a large file is read; true stops the read, which
// then answers a result that is cancelled (within a few milliseconds: what it
// had built is freed on a thread of its own).
using CancelCheck = std::function<bool()>;

// Maps the text onto records as they stand in the file (LineType as written,
// lines in file order).
Result parse(const QByteArray& text, const CancelCheck& cancelled = CancelCheck());

// Reads a project file for opening: parse, then KFPVE::orderLines (LineType
// becomes the timeline's track type, skipped lines dropped, lines ordered).
Result readFile(const QString& path, const CancelCheck& cancelled = CancelCheck());

} // namespace ProjectFileReader
