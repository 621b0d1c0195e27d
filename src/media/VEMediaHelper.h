#pragma once
// Media facts and single frames through the engine.
//
// Probing turns a file into a new timeline item (KFTrackMaterialModel): kind
// flags by file extension, length, size, codecs, bit rates, frame rate, sound
// and a cover thumbnail. A file the engine cannot read still gives an item,
// with only its path, name and size. Stateless; safe from any thread. Probing
// does not mark the open project changed.
//
// Probing, the probe cache and frames are the engine side's own
// (VEMediaHelper.cpp); making items (getLocalMediaInfo, getNetworkMediaInfo)
// belongs to the project model, which defines them (VEMediaHelper+Items.cpp).
#include "rdve.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>

class KFTrackMaterialModel;
using KFTrackMaterialModelPtr = std::shared_ptr<KFTrackMaterialModel>;

class VEMediaHelper
{
public:
    // When a new item's cover thumbnail is made: at once (a file the user brings
    // in), or the first time a view asks for it (items read from a project: the
    // item names where its cover will be; see KFTrackMaterialModel::cover()).
    enum class Covers { Now, WhenShown };
    // A file the user brought in. *readable (when given) tells whether the engine
    // could read it.
    static KFTrackMaterialModelPtr getLocalMediaInfo(const QString& path, bool* readable = nullptr,
                                                     Covers covers = Covers::Now);
    // A downloaded library material (transition packages are probed through
    // their thumbnail), or a file of the user's own added as one: a video's or
    // a sound's cover is then its thumbnail in the per-user cache (made at once),
    // the cover a project reading the file names.
    static KFTrackMaterialModelPtr getNetworkMediaInfo(const QString& path);

    // The first frame of a file at most 300 high in its display shape (probed for
    // its size): what a video item's thumImage() shows. Null when it has no picture.
    static QImage firstFrameOfFile(const QString& path);
    // The frame at 1 µs, at most thumbHeight high.
    static QImage firstFrameOfMedia(const QString& path, const QSizeF& mediaSize, double thumbHeight);
    // The frame at mediaTime (µs), scaled down (never up) to thumbHeight with
    // its aspect kept. A null image when the file cannot be opened, the size is
    // unknown or the engine gives no frame.
    static QImage snapshotFrameOfMedia(const QString& path, int64_t mediaTime, const QSizeF& mediaSize,
                                       double thumbHeight);
    // PNG data of a width x height BGRA buffer (the buffer is turned into RGBA
    // in place). Empty for a non-positive size or a null buffer.
    static QByteArray GDIPlusBGRASaveImgFileA(int width, int height, uint8_t* buff);

    // The engine's facts of a file: true when the probe answered > 0.
    // Answers are kept for the run by path, with the file's size and
    // modification time: a file that many clips share, or that is opened again
    // unchanged, is probed once; a file changed on disk is probed again.
    struct Facts {
        int64_t duration = 0;  // µs
        VE_AUDIO_INFO audio{};
        VE_VIDEO_INFO video{};
    };
    static bool probe(const QString& path, Facts* facts);
    // Forgets every kept answer (tests and benchmarks measure a cold start).
    static void clearProbeCache();
};
