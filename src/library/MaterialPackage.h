#pragma once
// Downloading an online material's package into its cache folder and unpacking it,
// for every tile that caches packages (the library's grids and the clip-animation page).
#include "MaterialModels.h"

#include <QString>

#include <functional>

namespace MaterialPackage {

// The address with spaces and other characters an address may not hold escaped; the
// escapes it holds already are kept as they are.
QString escapedAddress(const QString& address);

// Downloads the record's file_package into its item folder as fileName plus the
// address's extension; a zip is unpacked there and the record's materialItemPath becomes
// its main file, any other file is the main file itself. Only a whole, usable download
// counts: a package that is refused or holds no usable main file for the record's type,
// a file whose size or checksum differs from what the catalogue states (fileFacts), a
// sound or video whose length differs from the catalogue's, a plain file shorter than
// the server announced, and a plain file that neither the server's length nor any fact
// of the catalogue describes, fail and leave nothing of the package in the cache. Where
// only a length is stated, a sound, video or picture must also pass incompleteFile().
// A zip checks itself as it is unpacked. done (main thread) tells whether
// the package is in the cache now and, when not, a short sentence saying what went
// wrong (with the server's own message when it sent one); the record's downloadMessage
// holds that sentence until a later download succeeds. A failed download leaves
// materialItemPath as it was. Returns false, calling nothing, when the record cannot be
// cached or a download into the same file is running already (a second click must not
// start a second writer).
using Done = std::function<void(bool ok, const QString& message)>;
bool download(const MaterialItemModelPtr& record, const QString& fileName, Done done);
bool download(const MaterialItemModelPtr& record, const QString& fileName, std::function<void(bool ok)> done);

// Why the file at path cannot serve as a material's main file, or empty when it can: it
// must exist, hold bytes and, for a picture, video or sound, be readable by the engine.
QString unusableMainFile(const QString& path);
// Why a plain file that came without a length announced is not whole, or empty when it
// is: a picture must decode; a video or sound must hold at least nine tenths of the bytes
// its stated length and bit rates call for.
QString incompleteFile(const QString& path);
// Why the file at path is not the one the catalogue describes, or empty when it is or the
// catalogue states nothing of it: its size and MD5 must be those stated; a sound or
// video must last the stated length within lengthTolerance().
QString catalogueMismatch(const QString& path, const MaterialFileFacts& facts);
// How far a decoded length may stray from the catalogue's: catalogues round to whole
// seconds and encoders pad a frame, so 0.6 s, or 3 % of a long piece.
double lengthTolerance(double statedSeconds);

} // namespace MaterialPackage
