#pragma once
// The preview canvas: the picture area of the preview. It shows, letterboxed in
// the project's picture shape over a dark grey ground, one of two engine
// compositions:
//  - the timeline composition, the shared one the timeline fills; the canvas
//    only makes its preview view (once per opened project) and shows it;
//  - the item composition, its own, with one library file, one clip alone or
//    a caption demonstration.
// Over the picture lie the caption-layer overlay and the selection box. The
// canvas also sets and announces the preview volume.
//
// The selected clip (materialView, media, hMedia) is a guarded reference: when
// the clip's view is destroyed the canvas forgets it and hides the box, so a
// clip that left the timeline is never moved, placed or recorded through the
// canvas again.

#include "CropBoxView.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "VENotificationValues.h"
#include "VEVirualVideo.h"
#include "rdve.h"

#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class BaseVideoView;
class KFSubtitleBaseModel;
class QTimer;

class KFVideoContentView;
class KFVideoSubtitleView;
class VEPlayFinishBridge;

class KFVideoContentViewDelegate {
public:
    virtual ~KFVideoContentViewDelegate() = default;
    // A press on the picture while the timeline has clip views, before any
    // hit test.
    virtual void videoContentViewMouseDown(KFVideoContentView*, QMouseEvent*) {}
};

class KFVideoContentView : public QWidget, public CropBoxViewDelegate {
    Q_OBJECT
public:
    explicit KFVideoContentView(QWidget* parent = nullptr);
    ~KFVideoContentView() override;

    KFVideoContentViewDelegate* mDelegate = nullptr;

    // ---- views ----
    QWidget* videoBackView() const { return m_videoBackView; }
    BaseVideoView* trackVideoView() const { return m_trackVideoView; }
    BaseVideoView* previewVideoView() const { return m_previewVideoView; }
    KFVideoSubtitleView* subtitleView() const { return m_subtitleView; }
    CropBoxView* cropBoxView() const { return m_cropBoxView; }
    // The picture area in the canvas, in fractional points.
    QRectF pictureRect() const { return m_pictureRect; }

    // ---- layout and the timeline picture ----
    // Centres the picture area in the project's shape and gives every layer
    // its bounds; calls no engine function.
    void layoutCustomView();
    // Lays out, builds the timeline preview view if missing, shows it.
    void createTrackVirualVideo();
    // Builds the timeline composition's preview view into `host` while its
    // display ratio is 0 (a host without area waits for its first layout).
    void createTrackVirualVideo(BaseVideoView* host);
    // Item picture hidden, timeline picture shown; the item composition stays.
    void showTrackVirualVideo();
    bool showsTrackPicture() const;

    // ---- the item composition ----
    // Made when missing and the host has a width.
    void createPreViewVirualVideo(BaseVideoView* host);
    // Stops, clears and destroys the item composition; forgets its path and
    // handles. The path is not read.
    void deletePreviewVirualVideo(const QString& path = QString());
    // Before a new item preview: stops and empties the item composition (or
    // makes it); false when there is none afterwards.
    bool clearPreviewVirualVideo();
    VEVirualVideo* previewVirualVideo() const { return m_previewVirualVideo.get(); }
    QString currentPreviewPath() const { return m_currentPreviewPath; }
    void setCurrentPreviewPath(const QString& p) { m_currentPreviewPath = p; }
    VEMediaPtr previewMedia() const { return m_previewMedia; }
    void setPreviewMedia(const VEMediaPtr& m) { m_previewMedia = m; }
    VE_AUDIO hPreviewAudio() const { return m_hPreviewAudio; }

    // One library file alone: its frame at 0.1 s, paused (a second request for
    // the file already loaded only brings its picture to the front).
    void addMaterialToPreviewVirualVideo(const KFTrackMaterialModelPtr& model);
    // One timeline clip alone, from 0, at seekTime seconds from its start.
    void addTrackMaterialToPreview(const KFTrackMaterialModelPtr& model, double seekTime);
    enum class ItemKind { None, Audio, Video, Picture };
    static ItemKind itemKindOfPath(const QString& path);

    // ---- volume ----
    // value 0..1 (the volume pop-up's percentage / 100).
    void controlTheVolume(double value);
    void postVideoVolumeChangedNotification(double value);

    // ---- the selection and its box ----
    // The timeline's clip views are QObjects whose item the canvas reads through
    // their "materialModel" property (kfnote::materialModelOfView).
    QObject* materialView() const { return m_materialView; }
    // Selects a clip view; its destruction clears the selection.
    void setMaterialView(QObject* view);
    VEMediaPtr media() const { return m_media; }
    void setMedia(const VEMediaPtr& media) { m_media = media; }
    VE_MEDIA hMedia() const { return m_hMedia; }
    void setHMedia(VE_MEDIA h) { m_hMedia = h; }
    SLIDE_RECT rtShow() const { return m_rtShow; }
    void setRtShow(SLIDE_RECT r) { m_rtShow = r; }
    SLIDE_RECT originRtShow() const { return m_originRtShow; }
    double totalTime() const { return m_totalTime; }
    void setTotalTime(double seconds) { m_totalTime = seconds; }

    // The axis-parallel box of rect turned by angle degrees about its centre.
    static QRectF boxOfTurnedRect(const QRectF& rect, double angle);
    // Rectangle of a show rectangle in points of the picture.
    QRectF pointsOf(SLIDE_RECT r) const;
    // Shows the box over r turned by angle (hidden while the timeline is empty).
    void showCropBox(SLIDE_RECT r, VE_MEDIA m, double angle);
    // The box over a clip's layers: around all of them for a template of
    // several layers (it moves and scales as a whole), else around its
    // selected layer turned by its angle. Empty without a layer.
    QRectF layersBox(const KFTrackMaterialModel& item) const;
    static bool movesAsAWhole(const KFTrackMaterialModel& item);
    // The box's outline turned as the item's selected layer lies (upright
    // around a whole template).
    void turnBoxAs(const KFTrackMaterialModel& item);
    // A drag of the box over a whole template: its layers follow the box.
    void dragWholeTemplate(const KFTrackMaterialModel& item, const QRectF& box, const QSizeF& picture);
    void hiddenCropBox();
    bool cropBoxVisible() const;

    // ---- the timeline's clip views ----
    // The timeline's clip views by row ("0" = main track), as they are now.
    KFMaterialViewDic materialViewDic() const;
    void setMaterialViewDicReader(const KFMaterialViewDicReader& reader) { m_materialViewDic = reader; }

    // ---- captions of a text clip while the text panel is open ----
    // The clip's caption layers over the picture, as editable boxes.
    void configText(QObject* view);
    void subtitleChangeTextInEdit(const std::shared_ptr<KFSubtitleBaseModel>& textModel);
    // Layers rendered again and their timeline captions rebuilt; the boxes go.
    void subtitleDoneClickedInEdit(const std::shared_ptr<KFSubtitleBaseModel>& layer);
    // The editing of the item the boxes show ends as at done; nothing without one.
    void endTextEditing();
    // Plays every layer's entrance animation once in the item composition,
    // over black, then returns to the timeline picture and the boxes.
    void subtitleChangeMotionInEdit(const std::shared_ptr<KFSubtitleBaseModel>& layer);
    // One demonstration caption of a layer in the item composition.
    void addSubtitleToTrackModel(const std::shared_ptr<KFSubtitleBaseModel>& layer,
                                 const KFTrackMaterialModelPtr& model);
    // The end of a demonstration, queued to the main thread; answers 1.
    int doPlayComplete();
    // The demonstration caption of a layer (null when it has none).
    VE_CAPTION demonstrationCaption(const KFSubtitleBaseModel* layer) const;
    bool isDemonstrating() const { return m_demonstrating; }

    // ---- crop, zoom-region and mosaic editing of the clip alone ----
    // T is the clip's own media (timeline composition); the item composition
    // holds its copy, previewMedia. mediaSize and clipFrame are the editor's
    // picture size and box, in its points, origin top left.
    void tailorViewInitShow(const VEMediaPtr& T);
    void tailorCropBoxChanged(const VEMediaPtr& T, const QSizeF& mediaSize, const QRectF& clipFrame);
    // Seconds from the start of the item composition.
    void tailorTimeLineChanged(double seconds);
    void tailorCancelAction(const VEMediaPtr& T);
    void tailorDoneAction(const VEMediaPtr& T);
    void zoomViewInitShow(const VEMediaPtr& T);
    void zoomCropBoxChanged(const VEMediaPtr& T, const QSizeF& mediaSize, const QRectF& clipFrame);
    void zoomAddToTrackVideo(const VEMediaPtr& T);
    void zoomCancelAction(const VEMediaPtr& T);
    void zoomDoneAction(const VEMediaPtr& T);
    // Which kind of region the mosaic editor changed or removed; Any when it
    // did not say (then the selected region of each kind is touched).
    enum class RegionKind { Any, Mosaic, DeLogo };
    static RegionKind regionKindOf(const QString& name);
    void mosaicViewInitShow(const VEMediaPtr& T);
    void mosaicAddToPreviewVideo(const VEMediaPtr& T);
    void deLogoAddToPreviewVideo(const VEMediaPtr& T);
    void mosaicCropBoxChanged(const QSizeF& mediaSize, const QRectF& clipFrame, const VEMediaPtr& T,
                              RegionKind kind = RegionKind::Any);
    void deleteMosicAtPreviewView(const VEMediaPtr& T, RegionKind kind = RegionKind::Any);
    void mosaicCancelAction(const VEMediaPtr& T);
    void mosaicDoneAction(const VEMediaPtr& T);

    // ---- notifications ----
    void initNotification();
    // The clip (or text-template layer) of `view` under p (picture points):
    // selects it and shows the box over it.
    bool clickOnMeida(QObject* view, QPointF p);
    // Where the engine draws the item's picture inside its show rectangle `box` (points).
    QRectF drawnBox(const KFTrackMaterialModel& item, const QRectF& box) const;
    // Reports the box's place and the clip's scale to the clip pages
    // ("cropboxLocationNoti") and stores the scale in the selected media.
    void postCropboxLocationNotification();
    // The size (points) a clip's cropped picture takes when fitted to the picture;
    // empty for a clip without a size.
    QSizeF fittedSize(const VEMediaPtr& media) const;
    // The scale of a clip whose box (points) is `box`: its width over the fitted
    // picture's (height, for a quarter turn); 0 for a clip without a size.
    double scaleOfBox(const VEMediaPtr& media, const QRectF& box) const;
    // The box over a restored show rectangle (no engine call).
    void editVideoChangeRtShow(const VEMediaPtr& media);
    // The boxes over a text item whose layers an undo or redo put back: the
    // selected layer's box, and the overlay's boxes while it shows the item.
    void editTextChangeRtShow(const KFTrackMaterialModelPtr& item);

    // ---- placement commands of the clip pages (object: the clip's media) ----
    // A quarter turn already set in videoRotate: width and height swap about
    // the centre; crop and regions follow the turn; one location report.
    void rotateNotification(const VEMediaPtr& M);
    // The media's scale of its fitted picture, about the centre; one report.
    // A clip without a picture size keeps its place.
    void videoZoomNotification(const VEMediaPtr& M);
    // The box keeps its size, its top left goes to (point_x, point_y); no report.
    void videoLocationResetNotification(const VEMediaPtr& M);
    // The box keeps its size and is centred on the picture; one report.
    void videoResetCenterNotification(const VEMediaPtr& M);
    // Unturned, the cropped picture fitted (halved for picture-in-picture) and
    // centred; the box is shown over it; no report.
    void videoResetNotification(const VEMediaPtr& M);
    void postVideoClickOnMediaNotification(QObject* view);
    void postVideoDoubleClickOnMediaNotification(QObject* view);

    // The canvas's own press handling; the selection box passes its presses
    // here first. clickCount is 2 for a double click.
    void pictureMouseDown(QMouseEvent* e, int clickCount);
    // One refresh of the timeline picture soon after a drag step (steps coalesce).
    void refreshWhileDragging();
    // After a drag of a template's layers: the pictures of those whose size
    // changed drawn again for it and their captions made anew.
    void redrawResizedLayers(const KFTrackMaterialModelPtr& item, const KFTrackMaterialModel::SubtitleList& before);
    // True while the box is over a text template's layer, not a clip's picture.
    bool boxStandsForLayer() const;

    // CropBoxViewDelegate
    void cropBoxViewMouseDown(CropBoxView* box, QMouseEvent* e) override;
    void cropBoxViewMouseDragged(CropBoxView* box, QMouseEvent* e) override;
    void cropBoxViewMouseUp(CropBoxView* box, QMouseEvent* e) override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void initView();
    void forgetSelection();
    void volumeChangedNotification();
    void forgetDemonstrationCaptions(bool deleteFromEngine);
    // Both compositions, 100 ms from now: the timeline's and the item's on screen.
    void refreshBothPreviewsLater();
    // Show rectangle (fractions) of a box in points of the timeline picture.
    SLIDE_RECT showRectOfBox(const QRectF& box) const;
    // M's show rectangle (and the engine's) = s; the canvas's rtShow, media, hMedia follow.
    void placeMedia(const VEMediaPtr& M, const SLIDE_RECT& s);
    // clipRect and the regions' rectangles = the drawn ones mapped by M's turn, sent to the engine.
    void turnCropAndRegions(const VEMediaPtr& M);
    void moveBoxTo(const VEMediaPtr& M, const QPointF& topLeft);

    QWidget* m_videoBackView = nullptr;
    BaseVideoView* m_trackVideoView = nullptr;
    BaseVideoView* m_previewVideoView = nullptr;
    KFVideoSubtitleView* m_subtitleView = nullptr;
    CropBoxView* m_cropBoxView = nullptr;
    VEVirualVideo* m_trackVirualVideo = nullptr;
    VEVirualVideoPtr m_previewVirualVideo;
    QPointer<QObject> m_materialView;
    bool m_dragRefreshQueued = false;
    QMetaObject::Connection m_materialViewGone;
    VEMediaPtr m_media;
    VE_MEDIA m_hMedia = nullptr;
    double m_totalTime = 0;
    KFMaterialViewDicReader m_materialViewDic;
    QString m_currentPreviewPath;
    VEMediaPtr m_previewMedia;
    VE_AUDIO m_hPreviewAudio = nullptr;
    SLIDE_RECT m_rtShow{0, 0, 0, 0};
    // The clip's crop (as the editor shows it), place and zoom factor as the crop
    // editor opened: a box back at that crop leaves the clip as it was.
    struct CropEntry {
        SLIDE_RECT origin{0, 0, 1, 1};
        SLIDE_RECT show{0, 0, 0, 0};
        float scale = 1.0f;
    } m_cropEntry;
    SLIDE_RECT m_originRtShow{0, 0, 0, 0};
    // A template's layers as they were when the box over one of them was pressed.
    KFTrackMaterialModel::SubtitleList m_originLayers;
    // The box as it was pressed (a whole template scales from it).
    QRectF m_originBox;
    QRectF m_pictureRect;
    bool m_trackPreviewPending = false;
    // Once the picture's size has settled after a change, the captions' pictures
    // are drawn again for it.
    QTimer* m_captionRedraw = nullptr;
    QSize m_laidOutFrame;
    // Demonstration captions by layer; valid only while the item composition lives.
    std::map<const KFSubtitleBaseModel*, VE_CAPTION> m_demoCaptions;
    std::unique_ptr<VEPlayFinishBridge> m_demoFinish;
    // A demonstration plays in the item composition (its end is awaited).
    bool m_demonstrating = false;
    // The caption boxes come back at the demonstration's end unless the text
    // panel was done in the meantime.
    bool m_demoRestoresOverlay = false;
    // The quarter turns of one clip in a row, with nothing else moving it between
    // them: the rectangle they started from and the one a single turn makes of it.
    // An even count of turns gives the first back and an odd count the second, to
    // the bit, however many turns and in whichever direction.
    struct QuarterTurns {
        std::weak_ptr<VEMedia> media;
        SLIDE_RECT start{0, 0, 0, 0};
        SLIDE_RECT turned{0, 0, 0, 0};
        SLIDE_RECT last{0, 0, 0, 0};
        bool odd = false;
    } m_turns;
};
