#pragma once
// KFImageView: a view that shows one picture. Scaling and alignment follow the
// platform's image view: by default the picture is centred and scaled down,
// keeping its proportions, when it does not fit. An editable image view accepts a
// dropped picture file (acceptsDrops()).

#include "KFLayer.h"

#include <QImage>
#include <QWidget>

class QPainter;

class KFImageView : public QWidget, public KFLayerHost {
    Q_OBJECT
public:
    enum ImageScaling { ScaleProportionallyDown, ScaleAxesIndependently, ScaleNone, ScaleProportionallyUpOrDown };

    explicit KFImageView(QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& img);
    void setImageScaling(ImageScaling s) { m_scaling = s; update(); }
    bool isEditable() const { return m_editable; }
    virtual void setEditable(bool on);
    // Whether a dragged picture may be dropped here now.
    bool acceptsDrops() const { return acceptDrops(); }
    // Where `image` goes in `bounds` with `scaling`, and drawing it there: for
    // views that draw a picture as this view does without one of their own.
    static QRectF imageRectIn(const QRectF& bounds, const QImage& image, ImageScaling scaling);
    static void drawImageIn(QPainter& p, const QRectF& bounds, const QImage& image, ImageScaling scaling);

    QSize sizeHint() const override;

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void layerDidChange() override { update(); }

private:
    QImage m_image;
    ImageScaling m_scaling = ScaleProportionallyDown;
    bool m_editable = false;
};
