#pragma once
// The frame shared by the crop, zoom-region and mosaic editors: a still frame
// of the clip, fitted into a scroll view over the library area, with the
// editor's boxes on it, and the snapshot that follows the transport and the
// timeline's playhead while the editor is open.

#include "KFEditSlotView.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

class KFButton;
class KFFlippedImageView;
class KFFlippedView;
class QScrollArea;

class KFRegionEditorFrame : public KFEditSlotView {
    Q_OBJECT
public:
    // `timeLineChanged`: the timeline's notification while this editor is open.
    KFRegionEditorFrame(const QRect& frame, const QString& timeLineChanged, QWidget* parent = nullptr);
    ~KFRegionEditorFrame() override;

    // The timeline position (seconds) whose frame is shown; set before the item.
    void setSeekTime(float seconds) { m_seekTime = seconds; }
    float seekTime() const { return m_seekTime; }
    VEMediaPtr media() const { return m_media; }

    // The picture in the editor's points; its frame size is the "mediaSize"
    // of the editors' notifications.
    KFFlippedImageView* tailorImageView() const { return m_imageView; }
    QSizeF pictureSize() const;
    QScrollArea* scrollView() const { return m_scrollView; }

    // A new still t seconds into the clip on the timeline.
    void refreshTailorImage(const KFTrackMaterialModelPtr& model, double t);
    // Seconds into the clip of the last still, and its source time in µs (-1: none).
    double snapshotTime() const { return m_snapshotTime; }
    int64_t snapshotSourceTime() const { return m_snapshotSourceTime; }
    QString snapshotPath() const { return m_snapshotPath; }
    // Source time (µs) of the frame shown t seconds into a clip with in-point
    // `in`, speed v and a source of `total` seconds: in + t × v, at least 0.1 s
    // and at most the source's length.
    static int64_t snapshotMicros(double in, double t, double v, double total);

    // Lays the picture out for a source of that size (pixels); an editor that
    // shows the clip's crop lays out the cropped part.
    void initImageViewFrame(const QSizeF& mediaSize);

    // Fractions of the picture and boxes in its points; a picture without area
    // gives nothing (the caller keeps what it had).
    bool fractionsOfBox(const QRectF& box, SLIDE_RECT* out) const;
    QRectF boxOfFractions(const SLIDE_RECT& r) const;

protected:
    // The editors' buttons: grey, or blue for the primary one.
    static void styleButton(KFButton* b, bool primary);
    // Seconds into the clip of the still shown at opening: the seek time less
    // the clip's start, or 0.1 s without a seek time.
    double openingTime(const KFTrackMaterialModelPtr& model) const;
    void setShowsCrop(bool v) { m_showsCrop = v; }
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    bool isOpen() const;
    void layoutScrollView();
    // The room under the still for the editor's controls.
    virtual int controlsHeight() const { return 67; }
    // Called after the still changed position, for the subclasses' buttons.
    virtual void layoutButtons() {}

    VEMediaPtr m_media;

private:
    void seekChanged(const KFTrackMaterialModelPtr& model, double t);

    float m_seekTime = 0;
    bool m_showsCrop = false;
    double m_snapshotTime = 0;
    int64_t m_snapshotSourceTime = -1;
    QString m_snapshotPath;
    QScrollArea* m_scrollView;
    QWidget* m_fillWhiteView;
    KFFlippedView* m_documentView;
    KFFlippedImageView* m_imageView;
    QSizeF m_pictureSize;
};
