#pragma once
// The view of one item on a timeline row: a box whose x and width follow the
// item's start and length at the canvas's time scale, with the item's type
// icon, name or description, a cover picture, the transition badge and the
// clip's zoom regions as segments. Resize cursors show over its two edge bands
// (15 pt, or the whole clip when narrower).
//
// Each clip view owns the composition builder of its item: adding it to the
// preview, re-timing, removal, show and hide, master volume and background
// are calls on that one builder (builder()); the builder's badge hider hides
// this view's badge.
//
// The frame is the double rectangle of KFFramedView: x = start × scale,
// width = durationOnTimeline() × scale; y and height come from the row.
// Other panels reach the item through the "materialModel" property.
// Main thread only.
#include "KFTimelineFrame.h"
#include "KFTrackMaterialModel.h"
#include "VENotificationValues.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>

class KFImageView;
class KFLabel;
class KFTrackContent;
class KFTrackZoomView;
class VECompositionBuilder;
class QLabel;
class QPainter;
class QThreadPool;

// The picture of one zoom region inside a clip view.
class KFTrackZoomView : public QWidget, public KFFramedView {
    Q_OBJECT
public:
    explicit KFTrackZoomView(QWidget* parent = nullptr);

    bool isFlipped() const { return true; }
    void setFrame(const QRectF& f);

    VEZoomModelPtr zoomModel() const { return m_zoomModel; }
    void setZoomModel(const VEZoomModelPtr& z) { m_zoomModel = z; }
    bool isSelected() const { return m_isSelected; }
    void setIsSelected(bool b);

    // The two edge bands, in the view's own points.
    QRectF leftArea() const { return m_leftArea; }
    QRectF rightArea() const { return m_rightArea; }
    void customUpdateTrackingAreas();

    // What a segment shows at `r` (its rectangle in the painter's points): the
    // view paints itself so, and so does a clip view that paints its segments.
    static void paintSegment(QPainter& p, const QRectF& r, bool selected);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    VEZoomModelPtr m_zoomModel;
    bool m_isSelected = false;
    QRectF m_leftArea, m_rightArea;
    bool m_inBand = false;
};

class KFTrackMaterialView : public QWidget, public KFFramedView {
    Q_OBJECT
    Q_PROPERTY(KFTrackMaterialModelPtr materialModel READ materialModel)
public:
    // The builder works on the shared preview composition.
    explicit KFTrackMaterialView(QWidget* parent = nullptr);
    ~KFTrackMaterialView() override;

    bool isFlipped() const { return true; }

    KFTrackMaterialModelPtr materialModel() const { return m_materialModel; }
    // Asks memory ahead for what a change of scale reads: the view's own
    // fields, then (each once the one before is at hand) its item, then the
    // item's media and sound. A walk over every clip of a long project
    // otherwise waits for each in turn.
    void prefetchView() const;
    void prefetchItem() const;
    void prefetchMedia() const;
    // Stores the item, sizes the view from it (when a scale is set) and fills
    // icon, labels and cover by type. Null changes nothing.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);

    // The frame from the item: x = start × scale, width = length × scale (y and height kept).
    void frameFromModel();

    double secondWidth() const { return m_secondWidth; }
    // Stores the scale, re-frames the view from its item, drops its filmstrip
    // and re-places a shown badge.
    void setSecondWidth(double s);

    // Lays out labels, badge and edge bands for the new frame.
    void setFrame(const QRectF& f);

    double selected() const { return m_selected; }
    // Border colour; selecting also clears the transition and segment selection.
    void setSelected(double d);
    double transitionSelected() const { return m_transitionSelected; }
    void setTransitionSelected(double d);
    // Attaches the transition to the item and shows its badge over the clip's end.
    void refreshTransitionImageView(const KFTrackMaterialModelPtr& transition);

    // ---- zoom segments (models in the media's zoomModelArray) ---------------------
    // The clip view paints its segments itself, from the models, until something
    // asks for them as views (KFTrackZoomView, one per segment: a press on the
    // clip, the pointer over it, an edit of a segment, the part widgets): a
    // project whose clips carry thousands of regions then opens, scrolls and
    // zooms without a widget per region. Asked for, the views stay until the
    // segments are laid out again from the models (updateZoomView).
    const QList<KFTrackZoomView*>& zoomViewArray() const
    {
        makeZoomViews();
        return m_zoomViewArray;
    }
    // Whether the segments are views now (else the clip view paints them).
    bool hasZoomViews() const { return m_zoomViewsMade; }
    int64_t zoomSelectedIndex() const { return m_zoomSelectedIndex; }
    KFTrackZoomView* addZoomView(const VEZoomModelPtr& z);
    // A segment's frame at the clip's scale: from its region's times, 30 pt high
    // in the middle of the clip, at least 2 pt inside both ends.
    QRectF zoomViewFrame(const VEZoomModel& z) const;
    // Adds a new segment to the clip and selects it in the model.
    KFTrackZoomView* addZoomModelToTrackView(const VEZoomModelPtr& z);
    void setZoomSelectedIndex(int64_t i);
    // Segment i's view is drawn in front of the others and the segment is
    // selected; the views and the media's models keep their order (index i is
    // the same segment in both). The badge stays above it. Answers the view.
    KFTrackZoomView* bringZoomViewToFront(int64_t i);
    // The segment views as they are stacked, the frontmost first.
    QList<KFTrackZoomView*> zoomViewsFrontToBack() const;
    // Removes segment i: its view, its engine zoom (when it has one) and its model.
    void deleteZoomViewAtIndex(int64_t i);
    // Lays the segments out again from the model: the views go, and the clip
    // view paints what the model holds (views are made again when asked for).
    void updateZoomView();
    // Sends the segment's new times and rectangle to the engine.
    void updateZoomTimeline(const VEZoomModelPtr& z);
    // Creates the engine zoom of a segment with the default rectangle.
    void addZoomModelToVirualVideo(const VEZoomModelPtr& z);

    // ---- edge bands -----------------------------------------------------------------
    QRectF leftArea() const { return m_leftArea; }
    QRectF rightArea() const { return m_rightArea; }
    void customUpdateTrackingAreas();

    // ---- filmstrip (KFTrackMaterialView+Filmstrip.cpp) ------------------------------
    // Video clips (types 0, 2, 4, 6 of a video file) show still pictures of
    // their source side by side from the left edge, fetched only for the
    // visible part. Slot i covers i × P' .. (i + 1) × P', P' = floor(h × r).
    // The pictures are painted by one layer over the cover (below icon, name,
    // segments and border), not by a widget each.
    struct FilmstripPicture {
        QImage image;  // at its size on screen, in device pixels
        QRect rect;    // the slot, in the view's points
    };
    // Picture index as decimal text → the picture shown.
    const QMap<QString, FilmstripPicture>& drawPictureDictionary() const { return m_drawPictureDictionary; }
    bool drawsFilmstrip() const;
    // V = visible width, O = scroll offset (document points): drops pictures
    // outside the visible slotList and fetches the missing ones.
    void drawPicturesOfVideo(double visibleWidth, double offsetX);
    // Starts a background job that fetches the listed slotList.
    void drawPicturesWithArray(const QList<int>& slotList, double visibleWidth, double offsetX);
    void removeAllPictures();
    // A clip moved or resized at the same scale (an edit's doing: a packed
    // main track, a trim, an undo) since its pictures were last laid out
    // shows the slots its old place showed. Its canvas is told at the first
    // such change (KFTrackContent::filmstripMoved) and, once the edit is
    // done, has it call drawPicturesOfVideo if it meets the visible part
    // [O, O + V] (out of it, no picture is needed until a scroll's end lays
    // out every strip).
    void drawPicturesIfMoved(double visibleWidth, double offsetX);
    // Drops the pictures of slot `first` and those after it.
    void removePicturesFromSlot(int first);
    // Jobs started and not yet ended (tests and benchmarks wait on it).
    int filmstripJobsRunning() const { return m_filmstripJobs; }
    // The pool the jobs run on: their own, so the shared pool stays free for
    // short work the main thread waits on (Qt spreads the smooth scaling of
    // a large picture over the shared pool and blocks until it is done).
    static QThreadPool* filmstripPool();
    // The slotList of a clip at x, w × h with source aspect r visible in [O, O + V].
    static QList<int> visibleSlots(double x, double w, double h, double r, double visibleWidth, double offsetX);
    // P = h × r (visible range) and P' = floor(h × r in single precision) (placing and timing).
    static double slotWidth(double h, double r) { return h * r; }
    static double placedSlotWidth(double h, double r);
    double sourceAspect() const;

    // ---- the composition builder ---------------------------------------------------
    VECompositionBuilder& builder() const { return *m_builder; }
    // The item becomes the view's (unless it is a transition) and is built
    // into the preview composition.
    void addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item);
    void updateSceneTimeline(const KFTrackMaterialModelPtr& item, double seekTime);
    void removeMaterialOfVirualVideo();
    void removeTransitionMaterialOfVirualVideo();
    void removeTextMaterialOfVirualVideo();
    // A text item's captions made again where its row stacks them.
    void restackTextMaterialOfVirualVideo();

    // ---- what the clip shows (KFTrackMaterialView+Look.cpp) -------------------------
    // The clip view paints its cover, filmstrip, type icon, name or
    // description, transition badge and border itself: a clip is one widget
    // (its zoom segments apart), so that showing and painting hundreds of
    // clips at once (a zoom out, a fit) costs one widget each. The parts as
    // widgets (nameLabel() and the others) are made when something first asks
    // for one, and from then on show the clip's parts in its place, the view
    // painting only its background under them.
    KFLabel* nameLabel() const;
    KFLabel* describeLabel() const;
    KFImageView* contentImageView() const;
    KFImageView* iconImageView() const;
    KFImageView* transitionImageView() const;
    // The description shown (a text clip's text after an edit).
    void setDescribeText(const QString& text);
    // Names the clip as its item is named in the project file: the text it
    // shows (strDisplayText), else the item's own name.
    void showItemName();
    // The transition badge: shown, and where in the view (points).
    bool isTransitionBadgeShown() const { return m_look.badge; }
    QRect transitionBadgeRect() const { return m_look.badgeRect; }
    void hideTransitionBadge();
    // The cover is asked for when the view is first painted, not when its
    // item is set: a project of thousands of clips opens without decoding the
    // covers of clips never shown. It is read (through the shared picture
    // cache, making a pending thumbnail file first) and fitted to its size on
    // screen by a job on the cover pool, and shown when the job hands it back
    // (if the view still shows that item). (KFTrackMaterialView+Cover.cpp)
    bool isCoverPending() const { return m_coverPending; }
    // A cover job has been started and has not handed its picture back yet.
    bool isCoverLoading() const { return m_coverLoading; }
    void loadCoverIfPending();
    // Starts the cover job of a view not painted yet on the prepare pool, so
    // that a zoom out or a scroll that shows it paints it with its cover at
    // once; false when no cover is pending. Painted before that job has
    // started, the view has its job run on the cover pool instead.
    bool prepareCover();
    // The cover jobs' own pool (two threads, owned by the application): a
    // first paint of many clips never waits behind the filmstrip decoders.
    static QThreadPool* coverPool();
    // The pool of prepared covers: one thread behind the main thread and the
    // filmstrips, as the views it serves are not on screen yet.
    static QThreadPool* coverPreparePool();

    // ---- out of sight ----------------------------------------------------------------
    // A clip far from the visible part of the timeline is hidden by the canvas,
    // so that it costs no layout and no painting, and shown again when it comes
    // near (KFTrackContent::showMaterialViewsInSight). Any other show or hide
    // clears the mark: a clip hidden on purpose is never shown by the canvas.
    // Out of sight, a new frame or scale is only kept: the widget, its parts
    // and its segments are laid out when it is shown again.
    bool isOutOfSight() const { return m_outOfSight; }
    // A clip no wider than its border's two sides and not selected is all
    // border: its widget is kept without width (Qt shows, hides and paints
    // nothing of it) and its row paints the border in its place. It is still
    // a clip in every other way: pressed, dragged, selected and dropped on
    // through its frame, as every clip is.
    bool isDrawnByRow() const { return m_drawnByRow; }
    // Where its border is drawn, in the content's points (its frame rounded; a
    // clip shorter than a pixel is drawn one pixel wide, in the selection's
    // colour when selected).
    QRect drawnRect() const;
    bool looksSelected() const { return m_look.selected; }
    // The name the clip shows.
    QString shownName() const { return m_look.nameText; }
    // Its canvas is going: the view asks it for nothing more.
    void forgetCanvas() { m_canvas = nullptr; }
    void setOutOfSight(bool out);
    // Hidden out of sight whatever it was (a new view, or one the canvas would show).
    void keepOutOfSight();
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    // An offline item (file missing or unreadable) shows hatched, without cover or filmstrip.
    void refreshOfflineLook();
    // What the clip shows and where, in the view's points (rounded as on screen).
    struct Look {
        bool cover = false, icon = false, name = false, describe = false, badge = false;
        QImage coverImage;  // as shown: fitted to its size on screen
        QRect coverRect;
        QImage iconImage;
        QString nameText, describeText;
        QRect nameRect, describeRect, badgeRect;
        QImage badgeImage;
        bool selected = false, badgeSelected = false;
    };
    // The parts as widgets, once asked for (KFTrackMaterialView+Look.cpp).
    struct Parts;
    struct PartsDeleter {
        void operator()(Parts* p) const;
    };
    Parts& parts() const;
    // Hands the look to the part widgets when they exist.
    void syncParts();
    // The same, and repaints the view: what it shows changed (a new place
    // alone repaints nothing: the canvas repaints the rows under moved clips).
    void lookChanged();
    // Over the zoom segments: the badge and the border (the view paints them
    // itself while it has neither segments nor part widgets).
    class Overlay : public QWidget {
    public:
        explicit Overlay(KFTrackMaterialView* owner);

    protected:
        void paintEvent(QPaintEvent*) override;

    private:
        KFTrackMaterialView* m_owner;
    };
    void raiseOverlay();
    // The segment views of every region, made once asked for (see zoomViewArray).
    void makeZoomViews() const;
    KFTrackZoomView* makeZoomView(const VEZoomModelPtr& z) const;
    void paintSegments(QPainter& p, const QRect& dirty) const;
    void paintParts(QPainter& p, const QRect& dirty) const;
    void paintBadgeAndBorder(QPainter& p) const;
    void paintFilmstrip(QPainter& p, const QRect& dirty) const;
    // A music item's waveform, over its cover and under its name; `painted` is the widget
    // painted on, repainted once the file's outline has been read.
    void paintWaveform(QPainter& p, const QRect& dirty, QWidget* painted) const;
    bool drawsWaveform() const;
    void updateFilmstrip(const QRect& r);
    void layoutSubviews();
    // The frame its item gives it at the scale.
    QRectF frameAtScale() const;
    // A new frame laid out (or kept, out of sight), without noting a move:
    // a change of scale re-frames every clip, whose strips its end lays out.
    void reframe(const QRectF& f);
    void noteFilmstripMoved(const QRectF& f);
    // The widget placed at its frame with its parts and segments, after
    // frames kept out of sight.
    void layOutIfPending();
    // The widget at `f` with its parts laid out; the zoom segments at the scale.
    void placeWidget(const QRectF& f);
    void placeSegments();
    void placeBadge(double m);
    double coverWidth() const;
    void updateBandCursor(const QPointF& p);
    void showPicture(int index, double placedWidth, const QImage& image);
    // The filmstrip's pictures as a widget, among the part widgets.
    class Filmstrip : public QWidget {
    public:
        explicit Filmstrip(KFTrackMaterialView* owner);

    protected:
        void paintEvent(QPaintEvent* e) override;

    private:
        KFTrackMaterialView* m_owner;
    };
    // The cover as read, and the copy shown: scaled once to its size on
    // screen, so painting never scales a large picture.
    void setCoverImage(const QImage& cover);
    void fitCoverToView();
    // The cover's size on screen at a row height, in device pixels, and the
    // picture fitted to it (any thread).
    static QSize shownCoverSize(const QImage& cover, double height, double pixelRatio);
    static QImage fittedCover(const QImage& cover, const QSize& shown, double pixelRatio);
    void showLoadedCover(const QImage& source, const QImage& fitted, const QSize& shown);
    struct CoverJob;
    std::shared_ptr<CoverJob> makeCoverJob();
    void runCoverJob(const std::shared_ptr<CoverJob>& job, QThreadPool* pool);
    void filmstripJobEnded(bool complete);

    KFTrackMaterialModelPtr m_materialModel;
    Look m_look;
    mutable std::unique_ptr<Parts, PartsDeleter> m_parts;
    Overlay* m_overlay = nullptr;
    double m_secondWidth = 0;
    double m_selected = 0;
    double m_transitionSelected = 0;
    QList<KFTrackZoomView*> m_zoomViewArray;
    bool m_zoomViewsMade = false;
    int64_t m_zoomSelectedIndex = -1;
    QRectF m_leftArea, m_rightArea;
    bool m_canDragged = true;
    bool m_outOfSight = false;
    bool m_drawnByRow = false;
    // The parent last asked for its canvas, and that canvas (none elsewhere).
    const QObject* m_askedParent = nullptr;
    KFTrackContent* m_canvas = nullptr;
    KFTrackContent* canvas() const;
    // Its border drawn by the row is repainted there (it was shown, hidden or moved).
    void updateRowArea(const QRect& r);
    bool wantsRowDrawing(const QRectF& f) const;
    // Its look or its parent changed: drawn by its row or by its widget from now
    // on, as wantsRowDrawing says (laid out when next in sight), and repainted.
    void askRowDrawingAgain();
    bool m_layoutPending = false; // re-framed out of sight, not laid out since
    bool m_coverPending = false;
    bool m_coverLoading = false;
    uint64_t m_coverSerial = 0;  // bumped per item: a job for an earlier one is ignored
    std::shared_ptr<CoverJob> m_preparedCover;  // started on the prepare pool, until painted or done
    QMap<QString, FilmstripPicture> m_drawPictureDictionary;
    QImage m_coverSource;
    QSize m_coverShownSize;
    // The screen's pixel ratio the cover was fitted for, checked at each paint:
    // asking the screen at every layout (each clip at each zoom step) walks up
    // to the window each time.
    double m_pixelRatio = 0;
    bool m_inBand = false;
    int m_filmstripJobs = 0;
    bool m_filmstripMoved = false;  // see drawPicturesIfMoved
    std::unique_ptr<VECompositionBuilder> m_builder;
};
