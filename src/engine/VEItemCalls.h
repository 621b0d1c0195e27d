#pragma once
// One timeline item's records as engine calls: the routine that both the preview's
// composition builder (VECompositionBuilder) and the export's builder
// (KFExportCompositionBuilder) make an item with, so that the preview and every
// file draw the same records alike. It reads the item and writes nothing into it.
//
// Per item: its media (the reversed copy when it plays reversed), its place, its
// look (rotation, flip, colour, beauty, blend, opacity), mask, clip animation, sound
// (volume, fades, voice effect, noise level), crop and regions turned with its
// rotation, its canvas background (main-track kinds only) and that background's
// timing, its span at its speed, and the transition it holds.
//
// What the two builders still do apart, and why:
//  - listeningVolume: the preview plays each item's sound times the transport's
//    volume, which is how loud the user listens and no part of the project (it is
//    not saved); a file is made at the items' own volumes (1).
//  - handles: the preview keeps the handles it gets (scene, media, background
//    picture, regions) in the item, to change them on later edits, and stores the
//    crop and regions turned with the rotation; an export keeps and stores nothing.
//  - what the engine does not take (Made's refusals and notTaken): the preview
//    marks the item unreadable for its clip view to show it, the export names the
//    file in its result. Both draw the same: a black span, no background picture,
//    no mask, no transition.
//  - the file: the preview plays a heavy source's proxy once it is made
//    (previewFile, asked for by the preview's builder alone); a file is always made
//    from the sources the records name.
//  - text items are drawn by the text work of each (the preview's caption boxes,
//    the export's pictures at its own size), from the same records.
#include "KFTrackMaterialModel.h"
#include "rdve.h"

#include <QList>
#include <QString>
#include <QStringList>

class VEItemCalls
{
public:
    // What the calls made, and what the engine did not take.
    struct Made {
        VE_SCENE scene = nullptr;      // the item's scene (a filter's, effect's or overlay's handle)
        VE_MEDIA media = nullptr;      // the picture's media; null when offline or refused
        VE_MEDIA background = nullptr; // the background picture beneath it
        VE_AUDIO audio = nullptr;      // a music item's sound
        bool mediaRefused = false;     // the engine would not read the item's file
        bool sceneRefused = false;     // the composition did not take the scene
        QList<VE_REGION> zooms, mosaics, deLogos; // one per region of the item, in its order
        QStringList notTaken;   // files the engine did not take: background picture, mask, transition
        QStringList notBundled; // mask pictures that are not bundled ("name.png")
    };

    // A picture item (main-track or picture-in-picture video, picture, sticker): a
    // scene added to c holding the item's media (none when `withMedia` is false: an
    // offline item keeps its span black), every setting sent, timed at its speed,
    // with its background and transition. No scene when the engine made none.
    // `preview`: the media plays previewFile (the preview's builder only).
    static Made addPicture(VE_COMPOSITION c, const KFTrackMaterialModel& item, double listeningVolume,
                           bool withMedia, bool preview = false);
    // A filter, effect (rdVEAddFilter) or overlay (rdVEAddOverlay) over the item's span,
    // with its transition.
    static Made addFilter(VE_COMPOSITION c, const KFTrackMaterialModel& item);
    // A music item's sound over its span at its speed, with its volume, fades, voice
    // effect and noise level.
    static Made addAudio(VE_COMPOSITION c, const KFTrackMaterialModel& item, double listeningVolume);

    // ---- the steps, for an edit that sends them again --------------------------------------
    // The file that plays: the reversed copy when the item plays reversed and has one.
    static QString playedFile(const KFTrackMaterialModel& item);
    // The file the preview plays: the proxy of playedFile once one is made, else playedFile.
    // A proxy has the source's times, sound and colours at a fraction of its size.
    static QString previewFile(const KFTrackMaterialModel& item);
    // Every setting of the item's media to m: place, display mode, repeat (stickers),
    // look, mask, animation, sound, crop and regions turned with the rotation (their
    // handles into `made`). The canvas background is sendCanvasBackground's.
    static void sendSettings(VE_MEDIA m, const KFTrackMaterialModel& item, double listeningVolume, Made* made);
    // The canvas background the item holds, for kinds that draw one
    // (VECompositionBuilder::hasCanvasBackground): colour, blur, or the picture
    // beneath m in `scene` (returned). Nothing for other kinds.
    static VE_MEDIA sendCanvasBackground(VE_SCENE scene, VE_MEDIA m, const KFTrackMaterialModel& item, Made* made);
    // The scene, its media and background picture over the item's span at its speed.
    static void timePicture(VE_SCENE scene, VE_MEDIA m, VE_MEDIA background, const KFTrackMaterialModel& item);
    // The transition at `path` into scene s (a shader for packages, a grey picture
    // otherwise), one second long. False when the engine did not take it.
    static bool sendTransition(VE_COMPOSITION c, VE_SCENE s, const QString& path);
    // The engine's sound factor of an item of volume `own` heard at `listeningVolume`.
    static double soundFactor(double own, double listeningVolume) { return own * listeningVolume; }
};
