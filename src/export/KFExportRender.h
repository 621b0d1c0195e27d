#pragma once
// The export without its windows: the settings the export dialog starts with, and the
// engine composition of a timeline at given settings. The dialog's run and the render
// command both go through these, so one project renders the same either way.
// Main thread (text layers are drawn while it waits).
#include "KFExportCompositionBuilder.h"
#include "KFExportParameters.h"
#include "KFProjectManager.h"
#include "rdve.h"

#include <QList>
#include <QString>

namespace KFExportRender {

// The settings the export dialog shows first for `format` with the open project's
// picture shape: the format's first entries and the middle quality's bit rate.
KFExportModel dialogDefaults(KFExportFormat format);

// The format of an output file name by its extension (case ignored); false for none.
bool formatForPath(const QString& path, KFExportFormat* format);

struct Composition {
    VE_COMPOSITION handle = nullptr; // null when it could not be made (failure says why)
    QList<KFExportCompositionBuilder::Unavailable> unavailable;
    QString failure;
};

// A new export composition of the rows: the picture size (when there is video) and
// every item the engine takes. The caller destroys the handle.
Composition build(const KFProjectManager::MaterialDic& rows, const KFExportModel& settings, bool hasVideo);

// The output path and the encoder settings of the streams the export carries.
void setOutput(VE_COMPOSITION c, const QString& path, const KFExportModel& settings, bool hasVideo, bool hasAudio);

} // namespace KFExportRender
