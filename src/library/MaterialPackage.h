#pragma once
// Downloading an online material's package into its cache folder and unpacking it,
// for every tile that caches packages (the library's grids and the clip-animation page).
#include "MaterialModels.h"

#include <QString>

#include <functional>

namespace MaterialPackage {

// The address with the characters a query may not hold escaped (escapes kept).
QString escapedAddress(const QString& address);

// Downloads the record's file_package into its item folder as fileName plus the
// address's extension; a zip is unpacked there (a refused package leaves no zip behind)
// and the record's materialItemPath becomes its main file, any other file is the main
// file itself. done (main thread) tells whether the package is in the cache now; a
// failed transfer or unpacking leaves the record as it was. Returns false, calling
// nothing, when the record cannot be cached or a download into the same file is
// running already (a second click must not start a second writer).
bool download(const MaterialItemModelPtr& record, const QString& fileName, std::function<void(bool ok)> done);

} // namespace MaterialPackage
