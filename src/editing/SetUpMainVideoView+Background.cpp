// The video page's canvas background: the colour, blur and picture buttons.
// The engine steps are the composition builder's (configMediaBackground and
// the background picture's media), acting on the clip's media, which holds
// the one record of the background picture's handle.
#include "SetUpMainVideoView.h"

#include "EMBookmark.h"
#include "FlippedViews.h"
#include "KFColorPanel.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "VECompositionBuilder.h"
#include "VEPreviewRefresh.h"
#include "VEProjectChange.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLinearGradient>
#include <QPainter>

namespace {

// The chooser lives in a function-local static, built on first use and returned by reference so
// that it can be replaced. It starts empty, which makes pictureAction open the real file dialog.
SetUpMainVideoView::BackgroundFileChooser& fileChooser()
{
    static SetUpMainVideoView::BackgroundFileChooser c;
    return c;
}

// One background button: a black face (the colour, the red-to-black blur
// gradient or the picture) with a grey border, yellow while marked.
class KFBackgroundButton : public QAbstractButton {
public:
    // The order is shared: a kind's number is also the button's index in m_bgButtons and the
    // media's background type, 0 to 2. Reordering one of them would mark or paint the wrong
    // button.
    enum Kind { Colour, Blur, Picture };
    KFBackgroundButton(Kind kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        setCursor(Qt::PointingHandCursor);
    }
    void setMarked(bool on) { m_marked = on; update(); }
    bool marked() const { return m_marked; }
    void setFace(const QColor& c) { m_face = c; update(); }
    void setPicture(const QImage& img) { m_picture = img; update(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The half-pixel inset puts the 1-wide border line on pixel centres, so it stays within
        // the widget and is not spread over two pixels.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.fillRect(rect(), Qt::black);
        if (m_kind == Colour) {
            p.fillRect(rect().adjusted(1, 1, -1, -1), m_face);
        } else if (m_kind == Blur) {
            QLinearGradient g(0, 0, width(), 0);
            g.setColorAt(0, Qt::red);
            g.setColorAt(1, Qt::black);
            p.fillRect(rect(), g);
        } else if (!m_picture.isNull()) {
            // The picture is scaled to cover the button and centred, with the overhang cut off by
            // the widget's edge. A 1600 × 800 picture on a 28 × 28 button becomes 56 × 28 and is
            // drawn from x = -14.
            const QImage scaled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        } else {
            p.setPen(QColor(153, 153, 153));
            p.drawText(rect(), Qt::AlignCenter, QStringLiteral("+"));
        }
        // The border comes last, since the face or picture would otherwise paint over it.
        p.setPen(QPen(m_marked ? QColor(Qt::yellow) : QColor(153, 153, 153), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    }

private:
    Kind m_kind;
    bool m_marked = false;
    QColor m_face = Qt::black;
    QImage m_picture;
};

// The cast is not checked at run time. It holds because buildBackgroundButtons fills the array
// with this class, so that method must run before the buttons are marked or given a face.
KFBackgroundButton* bgButton(QAbstractButton* b) { return static_cast<KFBackgroundButton*>(b); }

} // namespace

// Passing an empty function brings the normal file dialog back.
void SetUpMainVideoView::setBackgroundFileChooserForTesting(BackgroundFileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void SetUpMainVideoView::buildBackgroundButtons(const std::function<KFLabel*(const QString&)>& label)
{
    label(QStringLiteral("背景"));
    const KFBackgroundButton::Kind kinds[] = {KFBackgroundButton::Colour, KFBackgroundButton::Blur,
                                              KFBackgroundButton::Picture};
    const char* tips[] = {"颜色", "模糊", "图片"};
    for (int i = 0; i < 3; ++i) {
        // The content view becomes the parent and so deletes the buttons; positions are not set
        // here.
        m_bgButtons[i] = new KFBackgroundButton(kinds[i], m_contentView);
        m_bgButtons[i]->setToolTip(QString::fromUtf8(tips[i]));
    }
    connect(m_bgButtons[0], &QAbstractButton::clicked, this, &SetUpMainVideoView::paletteAction);
    connect(m_bgButtons[1], &QAbstractButton::clicked, this, &SetUpMainVideoView::fuzzyAction);
    connect(m_bgButtons[2], &QAbstractButton::clicked, this, &SetUpMainVideoView::pictureAction);
}

// Marks one button and clears the others; an index outside 0 to 2, such as -1, clears them all.
void SetUpMainVideoView::markBackgroundButton(int index)
{
    for (int i = 0; i < 3; ++i)
        bgButton(m_bgButtons[i])->setMarked(i == index);
}

int SetUpMainVideoView::markedBackgroundButton() const
{
    for (int i = 0; i < 3; ++i)
        if (bgButton(m_bgButtons[i])->marked())
            return i;
    return -1;
}

// Brings the buttons and the engine in line with the media's stored background. It acts only for a
// main track item and only when the media is the very one the material model holds.
void SetUpMainVideoView::configMediaBackground(const VEMediaPtr& media)
{
    if (!media || !isMainTrackItem() || media != m_materialModel->media())
        return;
    const int64_t type = media->backgroundType();
    // A stored type outside 0 to 2 leaves no button marked, instead of being used as an index.
    markBackgroundButton(type >= 0 && type <= 2 ? int(type) : -1);
    bgButton(m_bgButtons[0])->setFace(media->backgroundColor());
    if (!media->backgroundImagePath().isEmpty())
        bgButton(m_bgButtons[2])->setPicture(QImage(media->backgroundImagePath()));
    VECompositionBuilder builder;
    builder.setMaterialModel(m_materialModel);
    // This is the builder's method of the same name, not a recursive call; it needs the material
    // model set first.
    builder.configMediaBackground(media);
    VEPreviewRefresh::refreshSharedPreviewLater();
}

// Expects m_media to be set: both callers check it beforehand.
void SetUpMainVideoView::applyBackgroundColour()
{
    VECompositionBuilder builder;
    builder.setMaterialModel(m_materialModel);
    builder.configMediaBackground(m_media);  // type 0: picture media removed, colour sent
    bgButton(m_bgButtons[0])->setFace(m_media->backgroundColor());
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpMainVideoView::paletteAction()
{
    markBackgroundButton(0);
    if (!m_media || !isMainTrackItem())
        return;
    // Starting from type 2, one click stores type 0 and applies the colour already in the media,
    // and a second click finds type 0 and goes on to the panel.
    if (m_media->backgroundType() != 0) {
        // The first click switches to the stored colour; the next opens the panel.
        m_media->setBackgroundType(0);
        applyBackgroundColour();
        return;
    }
    // The panel may report a colour after this page has been destroyed; the QPointer is null by
    // then and the callback does nothing.
    QPointer<SetUpMainVideoView> self(this);
    KFColorPanel::show(this, m_media->backgroundColor(), [self](const QColor& c) {
        if (self)
            self->changeTextColor(c);
    });
}

void SetUpMainVideoView::changeTextColor(const QColor& color)
{
    // The conditions are tested again because the colour arrives later than the click that opened
    // the panel, and the page may hold other media by then. An invalid colour is dropped before
    // anything is stored.
    if (!m_media || !isMainTrackItem() || !color.isValid())
        return;
    m_media->setBackgroundColor(color);
    // The colour only stores: a colour picked after a save must not be lost.
    ve::markProjectChanged();
    applyBackgroundColour();
}

void SetUpMainVideoView::fuzzyAction()
{
    markBackgroundButton(1);
    if (!m_media || !isMainTrackItem())
        return;
    // The type is written only when it changes, while the engine step and the refresh run on each
    // click.
    if (m_media->backgroundType() != 1)
        m_media->setBackgroundType(1);
    VECompositionBuilder builder;
    builder.setMaterialModel(m_materialModel);
    builder.configMediaBackground(m_media);
    VEPreviewRefresh::refreshSharedPreviewLater();
}

void SetUpMainVideoView::pictureAction()
{
    markBackgroundButton(2);
    if (!m_media || !isMainTrackItem())
        return;
    VECompositionBuilder builder;
    builder.setMaterialModel(m_materialModel);
    // A picture chosen earlier is brought back without asking when another background is in use.
    // Clicking again while the type is already 2, or with no stored path, goes on to choose a
    // file.
    if (m_media->backgroundType() != 2 && !m_media->backgroundImagePath().isEmpty()) {
        m_media->setBackgroundType(2);
        builder.configMediaBackground(m_media);
        VEPreviewRefresh::refreshSharedPreviewLater();
        return;
    }
    QStringList files;
    if (fileChooser()) {
        files = fileChooser()(this);
    } else {
        QStringList patterns;
        // Turns the comma-separated extensions into a dialog filter; a list of "jpg, png" would
        // give "(*.jpg *.png)".
        for (const QString& ext : QString::fromLatin1(KFImportFileTypes).split(QLatin1Char(','), Qt::SkipEmptyParts))
            patterns << QStringLiteral("*.") + ext.trimmed();
        files = QFileDialog::getOpenFileNames(this, QString(), QDir::homePath(),
                                              QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
    }
    if (files.isEmpty())
        return;  // cancelled: the background stays as it was
    // The dialog allows several files to be selected, but a clip has one background picture, so
    // the last of them is used.
    const QString path = files.last();
    // Type, path and display mode are stored before the builder runs, because it is handed only
    // the media and works from what is stored there.
    m_media->setBackgroundType(2);
    m_media->setBackgroundImagePath(path);
    m_media->setDisplayMode(0);
    bgButton(m_bgButtons[2])->setPicture(QImage(path));
    EMBookmark::defaultShareBookmark().saveOpenFileToBookmarkWithFilePath(path);
    builder.configMediaBackground(m_media);
    VEPreviewRefresh::refreshSharedPreviewLater();
}
