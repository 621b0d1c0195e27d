#pragma once
// The export without its windows: the settings the export dialog starts with, the
// records a project renders, and the engine composition of them at given settings.
// The dialog's run and the render command both go through these, so one project
// renders the same either way: the dialog reads the text a save of the open project
// would write, the render command the text of the project's file, each with the
// project reader, and builds what it read. A value that only the live items hold (one a
// window filled in, a field the writer leaves out or bounds) is never exported.
// Main thread (text layers are drawn while it waits); readText() on any thread.
#include "KFExportCompositionBuilder.h"
#include "KFExportParameters.h"
#include "KFProjectManager.h"
#include "ProjectItemMapping.h"
#include "rdve.h"

#include <QByteArray>

#include <QList>
#include <QSize>
#include <QString>

namespace KFExportRender {

// The settings the export dialog shows first for `format` with the open project's
// picture shape: the format's first entries and the middle quality's bit rate.
KFExportModel dialogDefaults(KFExportFormat format);

// The format of an output file name by its extension (case ignored); false for none.
bool formatForPath(const QString& path, KFExportFormat* format);

// The records of a project's text as the editor reads them when it opens the file:
// its rows and items (the items' files probed, placements completed, values bounded),
// and what the reading has to tell. Paths resolve as for the open project (its folder,
// the library folder).
struct Project {
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    MappingNotes notes;
    QString failure; // why the text could not be read; no rows then
    bool ok() const { return failure.isEmpty(); }
};
Project readText(const QByteArray& text);

// The text a save of the open project would write with `items` on its timeline, as
// the changed mark compares it (the playhead at 0): the timeline's rows when they hold
// these items, else rows of the items' kinds by their keys.
QByteArray saveText(const KFProjectManager::MaterialDic& items);

struct Composition {
    VE_COMPOSITION handle = nullptr; // null when it could not be made (failure says why)
    QList<KFExportCompositionBuilder::Unavailable> unavailable;
    QString failure;
};

// The frame a written picture of `written` pixels is composed in, for a project of
// picture shape `shape` (width over height): the largest of that shape inside it (even
// sides), which the written picture holds centred on black; the written size itself when
// its shape is the project's to within 1 % (the dialog's sizes for the shape), or when
// no shape is known.
QSize composedFrame(const QSize& written, double shape);

// Where the film ends (µs): the last end of its items on the timeline, each as the
// engine times it. The dialog shows it as the length, and every export of the rows
// lasts that long, whichever of the items it carries: a sound file leaves out the
// pictures, captions and filters that may end the film, and is silent there.
int64_t filmEnd(const KFProjectManager::MaterialDic& rows);

// A new export composition of the rows: the picture size (when there is video),
// every item the engine takes, composed as the preview shows the project (in its
// picture shape, composedFrame), and the film's length (filmEnd). The caller
// destroys the handle.
Composition build(const KFProjectManager::MaterialDic& rows, const KFExportModel& settings, bool hasVideo);

// The unavailable items of a composition built from `read`, named as the user knows
// them: each becomes the item of `live` it was read from (read from a save of `live`).
void nameAsLive(QList<KFExportCompositionBuilder::Unavailable>* unavailable, const Project& read,
                const KFProjectManager::MaterialDic& live);

// The output path and the encoder settings of the streams the export carries.
void setOutput(VE_COMPOSITION c, const QString& path, const KFExportModel& settings, bool hasVideo, bool hasAudio);

} // namespace KFExportRender
