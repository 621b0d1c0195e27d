#pragma once
// The first step of reading a project file: its text parsed into a document
// that knows the records of the format (ProjectFileReader maps it onto them).
//
// What the parse does beside building the document:
//  - a member this version does not know, at any level of the records (the
//    header, a line, an item, its transition, rectangles, regions and text
//    layers), is not built: its value is kept as the very text it had in the
//    file (a number of 23 digits, a float written "1.10", an escape), held in
//    the document as a binary value, so that a save writes it back exactly;
//    a member of that key that came twice keeps both texts;
//  - a key the format knows that comes twice in one record is marked in that
//    record (repeatedKey()): which value was meant cannot be told, and the
//    reader refuses the file naming the key and the record;
//  - the regions and text layers of each clip and of the whole project are
//    counted as they are parsed: past a bound (KFPVE::kMaxRegionsPerClip and
//    the others) the parse stops at once and the file is refused as too large;
//  - the caller's cancel check is asked every few thousand values and every
//    64 KiB of text.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace ProjectFileParse {

using json = nlohmann::json;
using CancelCheck = std::function<bool()>;
// An item record, whole, with the index of its line in "TimeLine" and its own
// in the line's "MaterialList".
using ItemSink = std::function<void(const json& item, qsizetype line, qsizetype index)>;

// The caller stopped the parse.
struct Cancelled {
};
// The file holds more than a project may; the message names the bound.
struct TooLarge {
    QString message;
};

// Parses `text` into `into` (which holds what was built so far when the parse
// throws). Throws Cancelled, TooLarge, or a json::exception for a text that is
// not JSON; what the sink throws goes through.
void parse(const QByteArray& text, json& into, const CancelCheck& cancelled, const ItemSink& items = {});

// The key of `record` that came more than once in it, or null.
const json* repeatedKey(const json& record);
// Whether a member's value is one kept as its text, and that text: the whole
// member ("key":value), two of them joined by a comma when the key came twice.
inline bool isKept(const json& value) { return value.is_binary(); }
QByteArray keptText(const json& value);

} // namespace ProjectFileParse
