#pragma once
// Text items as engine captions. A text or text-template item (kinds 3 and 7)
// is a template package: its description is read, every layer becomes one
// caption (background, videos, images, colour blocks, texts, in that order),
// text and colour layers drawn to pictures at the composition's frame size.
//
// The composition builder reaches this through VETextBuilder::shared() once
// install() has run. The per-layer routines are shared with the export, which
// adds the same captions to a composition of its own and keeps their handles
// itself. Main thread only.
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"
#include "VECompositionBuilder.h"

#include <QList>
#include <QObject>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class KFTextCaptionBuilder : public VETextBuilder
{
public:
    KFTextCaptionBuilder();
    ~KFTextCaptionBuilder() override;

    // The process-wide builder, installed as the shared text builder.
    static KFTextCaptionBuilder& shared();
    static void install();

    // Builds the captions of `item` from the template description at `path`
    // (the captions of a former build are deleted first); the item's
    // subtitleArray becomes the new layers. The preview is then continued,
    // sought to the item's start and paused, also when the description could
    // not be read (the item then has no layers).
    void setUpText(const QString& path, const KFTrackMaterialModelPtr& item, float currentTime,
                   VEVirualVideo& composition) override;
    // Deletes the captions of the item's template layers and empties its
    // subtitleArray; the layers as they were are kept as the item's saved
    // layers, so a later build gives them back.
    void removeTextMaterialOfVirualVideo(const KFTrackMaterialModelPtr& item, VEVirualVideo& composition) override;

    // One layer of `item` to one caption of the composition: the layer's
    // former caption is deleted first; the new handle (null when the engine
    // made none) is kept in the layer. The caption goes where the export
    // stacks it (see captionsAbove).
    void addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item, VEVirualVideo& composition);
    // Makes the captions of the item's layers again, layer by layer, where the
    // export stacks them: after the item joined a row or changed rows, when
    // its captions were made on top of the stack before it stood on its row.
    void restackText(const KFTrackMaterialModelPtr& item, VEVirualVideo& composition) override;
    // Copies of layers for an undo record: every field but the engine caption.
    static KFTrackMaterialModel::SubtitleList snapshotLayers(const KFTrackMaterialModel::SubtitleList& layers);
    // True when the two layer lists show and save alike: the same pictures,
    // places, turns, animations and text styles, layer by layer.
    static bool sameLayers(const KFTrackMaterialModel::SubtitleList& a, const KFTrackMaterialModel::SubtitleList& b);
    // Puts the item's layers back as `snapshot` holds them (copies, so the
    // snapshot serves again) and re-creates their captions from the snapshot's
    // pictures; a picture that has gone is drawn again. False, changing nothing,
    // when the snapshot does not match the item's layers.
    bool restoreLayers(const KFTrackMaterialModelPtr& item, const KFTrackMaterialModel::SubtitleList& snapshot,
                       VEVirualVideo& composition);
    // Draws the text and colour layers of every item on the rows again for the
    // composition's frame size, and makes their captions anew where the export
    // stacks them: after the preview changed size, a picture drawn for the old
    // size would show stretched, not as an export at that size draws it. The
    // layers of `skip` (an item being edited, its captions hidden meanwhile) are
    // left alone, as is a layer whose picture could not be drawn. True when a
    // caption was made again.
    bool redrawForFrameSize(VEVirualVideo& composition, const KFTrackMaterialModel* skip = nullptr);

    // ---- shared with the export ----------------------------------------------------
    // The layers of the template at `path`, placed on a picture of projectAspect
    // (width / height), nothing drawn yet. Saved layers restore their places and
    // styles (a text layer's saved place exactly as it was saved): of the same
    // count, each on the template's layer of its index; else each on the
    // template's next layer of its kind. Template layers no saved layer restores
    // keep the template's, a text box fitted to its text's own shape, so that every
    // size draws the layer in one place; saved layers the template has no place for
    // follow, as they were saved. An empty list when the description cannot be
    // read (`read` then false).
    static QList<KFSubtitleBaseModelPtr> placeLayers(const QString& path, const KFTrackMaterialModel::SubtitleList& saved,
                                                     double projectAspect, bool* read = nullptr);
    // placeLayers, then the text and colour layers drawn for a picture of frameSize.
    static QList<KFSubtitleBaseModelPtr> buildLayers(const QString& path, const KFTrackMaterialModel::SubtitleList& saved,
                                                     const QSizeF& frameSize, double projectAspect);
    // The layers of text item `item` as its records hold them (see
    // KFLayerPictures::savedLayers), placed for the project's shape (else that of
    // frameSize), not drawn: what an export shows, whatever window built the item's
    // own layers or none. The item is left alone. None when its template's
    // description cannot be read.
    static std::optional<QList<KFSubtitleBaseModelPtr>> recordLayers(const KFTrackMaterialModel& item,
                                                                     const QSizeF& frameSize);
    // Adds `layer` of `item` as a caption of `composition`: the item's start and
    // length on the timeline, the layer's picture, rectangle, animation (at
    // least one second long) and angle. The layer's times are set; its hCaption
    // is left alone. Answers the caption, null when the engine made none (then
    // no further call is made for it).
    // A text layer's caption is drawn at shownPlace, which keeps it inside the
    // picture; the layer's own place is left as it is (as saved).
    // `below` places the caption that many captions below the top of the stack.
    static VE_CAPTION addLayerCaption(VE_COMPOSITION composition, KFSubtitleBaseModel& layer,
                                      const KFTrackMaterialModel& item, int below = 0);
    // Where the caption of `layer` is drawn: a text layer's place kept inside the
    // picture (KFSubtitleTemplate::keepInPicture), any other layer's own place.
    static SLIDE_RECT shownPlace(const KFSubtitleBaseModel& layer);
    // The rectangle its caption is made with: the shown place, a drawn text's
    // moved out to the whole pixels of the picture size it was drawn for (its
    // picture holds the text at its exact place within those pixels).
    static SLIDE_RECT captionPlace(const KFSubtitleBaseModel& layer);
    // How many captions of the project's items stack above `item`'s: those of
    // the items after it, row by row in the order the export adds them, and,
    // for one of the item's own layers, those of the layers after it. A
    // caption made again for the item (or that layer) goes that far below the
    // top, so the preview stacks it where the export does.
    static int captionsAbove(const KFTrackMaterialModel& item, const KFSubtitleBaseModel* layer = nullptr);
    // The timeline's rows as they stand, which the timeline installs (the
    // project's stored rows are filled only when it is saved or exported).
    using RowsSource = std::function<KFProjectManager::MaterialDic()>;
    static void setRowsSource(RowsSource source);

private:
    static RowsSource& rowsSource();
};
