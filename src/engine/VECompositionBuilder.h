#pragma once
// Turns one timeline item into engine objects of a composition and keeps them
// in step: add, re-time, show and hide, master volume, canvas background and
// removal. Each clip view of the timeline owns one builder for its item.
//
// Kinds (KFMaterialType) and what they become:
//   0, 1, 2   main-track video, picture, sticker: a scene with one media
//   4, 5, 6   picture-in-picture video, picture, sticker: a PIP scene with one media
//   8, 10     filter, effect: the engine's filter handle, kept as the item's scene
//   11        overlay: the engine's overlay handle, kept as the item's scene
//   12        audio: an audio media
//   9         transition: set on the scene of the builder's own item
//   3, 7      text, text template: handed to the text builder (VETextBuilder)
//
// Handles are stored where the engine returns them (item hScene, media hMedia,
// audio hAudio, region handles, the builder's hBackgroundMedia) and are
// cleared again when the objects are deleted, so a removed item never passes a
// freed handle to the engine. Main thread only.
#include "KFTrackMaterialModel.h"
#include "VEItemCalls.h"
#include "VEVirualVideo.h"
#include "rdve.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>

// What the composition builder needs of the text work: building the captions
// of a text or text-template item and deleting them again. The default does
// nothing until the text work installs its own (setShared).
class VETextBuilder
{
public:
    virtual ~VETextBuilder() = default;
    // Builds the captions of `item` (kind 3 or 7) from the package or picture at
    // filePath, starting at currentTime (µs).
    virtual void setUpText(const QString& filePath, const KFTrackMaterialModelPtr& item, float currentTime,
                           VEVirualVideo& composition)
    {
        (void)filePath, (void)item, (void)currentTime, (void)composition;
    }
    // Deletes the captions of `item` and forgets their handles.
    virtual void removeTextMaterialOfVirualVideo(const KFTrackMaterialModelPtr& item, VEVirualVideo& composition)
    {
        (void)item, (void)composition;
    }
    // Makes the captions `item` has again where the project's rows stack them
    // (after the item joined or changed rows).
    virtual void restackText(const KFTrackMaterialModelPtr& item, VEVirualVideo& composition)
    {
        (void)item, (void)composition;
    }

    // The process-wide text builder (a do-nothing one until another is installed).
    static VETextBuilder& shared();
    // Installs a text builder (not owned; nullptr restores the do-nothing one).
    static void setShared(VETextBuilder* builder);
};

class VECompositionBuilder
{
public:
    // Builds into the shared preview composition.
    VECompositionBuilder();
    // Builds into another composition (the export run, tests).
    explicit VECompositionBuilder(VEVirualVideo& composition);
    ~VECompositionBuilder();
    VECompositionBuilder(const VECompositionBuilder&) = delete;
    VECompositionBuilder& operator=(const VECompositionBuilder&) = delete;

    // Whether this builder builds the shared preview (the default constructor's): its
    // clips play their sources' proxies once made (VEItemCalls::previewFile); every other
    // composition plays the sources.
    bool buildsPreview() const;
    // The preview's clips of `source` play the file the preview plays for it now (its
    // proxy, made now): each clip's media is made again from it with every setting.
    static void previewFileChanged(const QString& source);

    // While a Batch lives, builders of its composition leave the preview as it is:
    // an item added, re-timed or removed does not pause, seek or refresh it (a whole project
    // is built with one refresh instead of one per clip). The last Batch of the
    // composition to go pauses the preview and shows the composition's seek time
    // once, if any item was added, re-timed or removed. Nests; main thread only.
    class Batch
    {
    public:
        explicit Batch(VEVirualVideo& composition);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        VEVirualVideo* m_composition;
    };
    // True while a Batch of the builder's composition lives.
    bool inBatch() const;

    VEVirualVideo& composition() const { return *m_composition; }

    // The item this builder acts for (set by addMaterialToVirualVideo for every
    // kind but the transition).
    const KFTrackMaterialModelPtr& materialModel() const { return m_materialModel; }
    void setMaterialModel(const KFTrackMaterialModelPtr& item) { m_materialModel = item; }
    // The picture behind the own main-track clip, null when none. The clip's
    // media holds it (VEMedia::hBackgroundMedia), so every builder and page
    // acting for the clip sees the same one.
    VE_MEDIA hBackgroundMedia() const
    {
        return m_materialModel && m_materialModel->media() ? m_materialModel->media()->hBackgroundMedia() : nullptr;
    }
    // Called when the transition badge of the clip is to be hidden.
    void setTransitionBadgeHider(std::function<void()> hide) { m_hideTransitionBadge = std::move(hide); }
    // The text builder for kinds 3 and 7 (default VETextBuilder::shared()).
    void setTextBuilder(VETextBuilder* builder) { m_textBuilder = builder; }

    // Builds the item's engine objects and leaves the preview paused at its start.
    // An offline item gets its scene without media (black and silent for its span)
    // or, as music, nothing. False when the engine refused the item's media or
    // scene: the item is then marked unreadable (offline) for its clip view to show,
    // and no media of it is in the composition.
    bool addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item);
    // Re-times the engine objects of the own item with the times of `item`
    // after a move, trim, split or speed change and seeks to seekTime (seconds);
    // in a Batch the seek is left to the batch's end (one for a whole track).
    void updateSceneTimeline(const KFTrackMaterialModelPtr& item, double seekTime);
    // Deletes the item's audio media and scene (with its media and regions) and
    // its captions, refreshes the preview, and clears every deleted handle.
    void removeMaterialOfVirualVideo();
    // Deletes the captions of the own item (text and text templates) through the text builder.
    void removeTextMaterialOfVirualVideo();
    // Puts the captions of the own item (text and text templates) where its row
    // and place on it stack them, through the text builder.
    void restackTextMaterialOfVirualVideo();
    // Hides the transition badge and deletes the transition of the own scene.
    void removeTransitionMaterialOfVirualVideo();
    // Shows or hides the item and restores or silences its sound.
    void isShowMaterialOfVirualVideo(bool show);
    // Re-applies the item's volume under a new master volume (the caller sets
    // the composition's globalVolume).
    void globalVolumeChanged(double volume);
    // Applies the canvas background (colour, blur or picture) of a main-track clip.
    void configMediaBackground(const VEMediaPtr& media);
    // Deletes the background picture and re-times the clip.
    void removeBackgroundImageMedia();
    // Puts the picture at `path` behind the clip (nothing for an empty path).
    void addBackgroundImageMedia(const VEMediaPtr& media, const QString& path);

    // Sends every setting of the item's media to the engine media m: show
    // rectangle, display mode, rotation, flip, colour, beauty, blend, mask,
    // clip animation, sound, crop and regions (turned with the rotation). A
    // media that replaces the clip's own (reverse playback) gets what a newly
    // built one gets.
    void applyMediaSettings(VE_MEDIA m, const KFTrackMaterialModel& item);

    // ---- helpers -----------------------------------------------------------------
    // The engine times of an item (µs, signed; never wrapped, NaN gives 0), each
    // to the nearest microsecond as the project file stores it.
    struct Times {
        int64_t start = 0;      // mediaOriginTime
        int64_t cutIn = 0;      // mediaLeftTime
        int64_t cutOut = 0;     // mediaRightTime
        int64_t nominalEnd = 0; // start + cut out − cut in (speed not applied)
        double left = 0, right = 0;
        // start + (cut out − cut in) / speed; a speed that is not a positive
        // finite number counts as 1.
        int64_t timedEnd(double speed) const;
    };
    static Times timesOf(const KFTrackMaterialModel& item);
    // The quarter turn the engine draws a clip's picture at for a rotation of
    // `rotate` degrees: 0, 90, 180 or 270 (any angle, as rdVESetMediaRotateAngle
    // rounds it: -90 is 270, 45 is 90).
    static int quarterTurn(int64_t rotate);
    // The engine rectangle of a region drawn on the upright picture of a clip
    // rotated by `rotate` degrees, turned by its quarterTurn.
    static SLIDE_RECT rotatedRect(const SLIDE_RECT& drawn, int64_t rotate);
    // The one rule every consumer turns a clip's crop and regions by: each is
    // drawn on the upright picture (its origin field) and the engine takes it
    // turned with the clip's rotation. Stores the turned crop (clipRect) and
    // regions (rtZoom, rtMosaic, rtDeLogo) in the media; the caller sends them.
    static void turnCropAndRegions(VEMedia& media);
    // The engine's background colour: (blue << 24) | (green << 16) | (red << 8),
    // each component 0..255 (alpha ignored).
    static uint32_t packBackgroundColor(const QColor& color);
    // Whether items of `kind` draw a canvas background (colour, blur or picture)
    // around their picture: main-track videos, pictures and stickers, those the
    // clip page offers one for. A picture-in-picture clip lies over the main track
    // and draws none, whatever its record holds (a file of another tool).
    static bool hasCanvasBackground(uint64_t kind);
    // The engine's display mode of a main-track clip with a background of kind
    // `backgroundType` (0 colour, 1 blurred picture, 2 picture): 1 for the blur, else 0.
    // A clip's stored background kind is all it takes, so a project opened with no
    // preview draws its backgrounds as the preview does.
    static int32_t backgroundDisplayMode(int64_t backgroundType);
    // Puts the picture at `path` beneath the media m (null: none) of the item's
    // scene, over the whole frame and shown for the clip's length at its speed; the
    // canvas of m is cleared for it. Null when the engine refused the picture. The
    // preview's and the export's builders both draw a background picture so.
    static VE_MEDIA addBackgroundPicture(VE_SCENE scene, VE_MEDIA m, const KFTrackMaterialModel& item,
                                         const QString& path);
    // The file of a bundled resource (mask pictures); "" when it is not there.
    // Searched beside the running program, then in the folders this build installs
    // and holds them in, so that any program of the build finds the same file.
    static QString resourcePath(const QString& name, const QString& type);
    // Folders searched by resourcePath, in order (tests and packaging may set them).
    static void setResourceFolders(const QStringList& folders);

private:
    void addTransition(const KFTrackMaterialModelPtr& item);
    bool addAudio(const KFTrackMaterialModelPtr& item, const Times& t);
    // Stores the handles the calls made in the item, and the crop and regions turned
    // with the rotation as they were sent.
    static void keepHandles(const KFTrackMaterialModel& item, const VEItemCalls::Made& made);
    static void keepRegions(const KFTrackMaterialModel& item, const VEItemCalls::Made& made);
    void seekAfterAdd(int64_t start);
    bool replayPreviewFile();
    void clearHandles();
    static void clearCanvasForPicture(VE_MEDIA m);

    VEVirualVideo* m_composition;
    bool m_preview = false; // builds the shared preview
    KFTrackMaterialModelPtr m_materialModel;
    std::function<void()> m_hideTransitionBadge;
    VETextBuilder* m_textBuilder = nullptr;
};
