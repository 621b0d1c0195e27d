/*
 * Shows one caption for editing as a child widget of its layer, and turns it into a picture and an
 * engine caption when editing ends. changeAction measures a new text and resizes the frame about
 * its centre; placeWidget then fits the widget around the frame. Painting and snapshots share
 * drawContent and differ in the editing marks. The frame counts y upwards from the layer's bottom,
 * the widget downwards. The record m_param ties the steps together: saveImage writes the picture's
 * path and edges into it before addToVirualVideo passes it on for a new engine caption.
 */
#include "KFCaptionField.h"

#include "AtomicFile.h"
#include "Help.h"
#include "KFFileManager.h"
#include "KFFont.h"
#include "KFTextCaptionBuilder.h"
#include "NotificationCenter.h"
#include "SaturatingCast.h"
#include "VECodeParam.h"
#include "VEMediaManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// Text is measured and drawn at 72 dots per inch: a point of font size is one
// unit of the layer, as in the caption pictures.
QImage& layoutDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 2835 dots per metre × 0.0254 is 72 dots per inch. newImage sets the same density, so
        // text measured here keeps its size when drawn there.
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return device;
}

constexpr double kInset = 2.5;
constexpr double kLineSpacing = 5;

QFont captionFont(const SubtitleParam& p)
{
    // setPixelSize takes only sizes above zero, so a missing or negative size becomes 1; 23.6 is
    // rounded to 24.
    const double size = p.fontSize > 0 ? p.fontSize : 1;
    QFont f;
    // Bold wins over the font name: a bold caption is set in the system font even when its own
    // family is installed.
    if (p.bold) {
        f = kf::systemFont(13, true);
    } else if (!p.fontName.isEmpty() && QFontDatabase::hasFamily(p.fontName)) {
        f = QFont(p.fontName);
    } else {
        f = kf::systemFont(13);
    }
    // A point of size is one unit of the layer on every device.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setItalic(p.italic);
    f.setUnderline(p.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

Qt::Alignment alignmentOf(int type)
{
    switch (type) {
    case 0:
    case 3: return Qt::AlignLeft;
    case 2:
    case 5: return Qt::AlignRight;
    // Types 1 and 4 and unknown numbers are centred.
    default: return Qt::AlignHCenter;
    }
}

// The box a caption text needs within maxSize: its widest line (plus 10) and
// its lines (plus 10) or its wrapped height, whichever is higher.
QSizeF textBoxSize(const QFont& font, const QSizeF& maxSize, const QString& text)
{
    const QFontMetricsF fm(font, &layoutDevice());
    float widest = 0, heights = 0;
    for (const QString& piece : text.split(QLatin1Char('\n'))) {
        // Laid out as drawn, fallback fonts for other scripts included.
        QTextLayout line(piece, font, &layoutDevice());
        line.beginLayout();
        // The line is given no width, so the piece is not wrapped and its natural width is that of
        // the whole piece.
        QTextLine l = line.createLine();
        line.endLayout();
        const double natural = l.isValid() ? l.naturalTextWidth() : 0.0;
        // The larger of the two measures counts, so that the box is not too narrow for either.
        widest = std::max(widest, float(std::max(natural, fm.horizontalAdvance(piece))));
        heights += float(std::min(fm.height(), maxSize.height()));
    }
    heights += 10;
    const double textWidth = std::min(double(widest), maxSize.width()) + 10;
    const QRectF wrapped = fm.boundingRect(QRectF(0, 0, std::max(0.0, maxSize.width()), 600),
                                           Qt::TextWordWrap, text);
    // A wrapped rectangle with top 0 and height 48 gives 52.
    const double wrappedHeight = 2 * std::max(0.0, wrapped.top()) + wrapped.height() + 4;
    // The width stays within maxSize, but the height does not have to: text that wraps into many
    // lines makes the box as high as it needs, even beyond the layer.
    return QSizeF(std::min(textWidth, maxSize.width()),
                  std::max(wrappedHeight, std::min(double(heights), maxSize.height())));
}

QImage newImage(const QSizeF& size)
{
    // Sizes are rounded up so that no part of a unit is cut off: 100.4 gives 101 pixels. At least
    // one pixel is kept, because a painter cannot work on an empty image.
    const int w = std::max(1, int(std::ceil(size.width())));
    const int h = std::max(1, int(std::ceil(size.height())));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(2835);
    img.setDotsPerMeterY(2835);
    // A new QImage holds undefined pixels; without this they would show wherever nothing is drawn.
    img.fill(Qt::transparent);
    return img;
}

// Lays `text` out in lines of `width` with the caption's alignment; answers
// the laid-out height.
double layOut(QTextLayout& layout, const QString& text, const QFont& font, int alignmentType, double width)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(alignmentOf(alignmentType));
    option.setWrapMode(QTextOption::WordWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max(0.0, width));
        // The spacing goes between lines only: three lines of 20 end at 20 + 5 + 20 + 5 + 20 = 70.
        if (!first)
            y += kLineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        first = false;
    }
    layout.endLayout();
    return y;
}

} // namespace

KFTextField::KFTextField(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
    , m_frame(frame)
{
    // The widget of a turned frame is larger than the frame, and the corners left over must show
    // what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    placeWidget();
}

KFTextField::~KFTextField() = default;

// ---- geometry ---------------------------------------------------------------------------------

QSizeF KFTextField::layerSize() const
{
    // The parent widget is the layer. Without one the size is 0 × 0, which saveImage takes as a
    // sign to leave the edges alone.
    if (QWidget* w = parentWidget())
        return QSizeF(w->size());
    return QSizeF(0, 0);
}

double KFTextField::turnDegrees() const
{
    // The field is turned only while it is being edited with its border; otherwise it lies
    // upright. A vertical caption adds a quarter turn, so an angle of 30 gives 120.
    if (!(m_isVisable && m_isShowBorder) || !m_param)
        return 0;
    return m_param->angle + (m_param->vertical ? 90.0 : 0.0);
}

void KFTextField::setFrame(const QRectF& frame)
{
    m_frame = frame;
    placeWidget();
    update();
}

void KFTextField::placeWidget()
{
    const double H = layerSize().height();
    // The widget covers the frame turned about its centre.
    QRectF r(m_frame.x(), H - m_frame.y() - m_frame.height(), m_frame.width(), m_frame.height());
    const double turn = turnDegrees();
    if (turn != 0) {
        QTransform t;
        t.translate(r.center().x(), r.center().y());
        t.rotate(turn);
        t.translate(-r.center().x(), -r.center().y());
        r = t.mapRect(r);
    }
    // Rounded outwards so the widget covers the whole frame: a span from 10.4 to 50.2 becomes 10
    // to 51.
    const int l = int(std::floor(r.left())), top = int(std::floor(r.top()));
    const int rt = int(std::ceil(r.right())), b = int(std::ceil(r.bottom()));
    setGeometry(l, top, std::max(1, rt - l), std::max(1, b - top));
}

// Turns the frame into shares of the layer, with y flipped to run downwards. In a layer 200 high,
// a frame at y 20 with height 50 gets bottom (200 - 20) / 200 = 0.9 and top (200 - 70) / 200 =
// 0.65. The layer must not be empty, as its sides are divisors.
SLIDE_RECT KFTextField::edgesFor(const QRectF& f, const QSizeF& layer)
{
    const float W = float(layer.width()), H = float(layer.height());
    const float minX = float(f.left()), maxX = float(f.left() + f.width());
    const float minY = float(f.top()), maxY = float(f.top() + f.height());
    SLIDE_RECT r{};
    r.left = minX / W;
    r.right = maxX / W;
    r.bottom = (H - minY) / H;
    r.top = (H - maxY) / H;
    return r;
}

// ---- faces ------------------------------------------------------------------------------------

void KFTextField::setIsShowContent(bool on)
{
    m_isShowContent = on;
    update();
}

void KFTextField::setIsShowBorder(bool on)
{
    m_isShowBorder = on;
    // The border decides whether the frame is turned, so the widget's place has to be worked out
    // again.
    placeWidget();
    update();
}

void KFTextField::setIsVisable(bool v)
{
    m_isVisable = v;
    setHidden(!v);
    m_isShowContent = v;
    placeWidget();
    update();
    // The field and its engine caption change over here: status 0 is set when the field is shown,
    // 1 when it is hidden. A hidden field without an engine caption gets a fresh snapshot instead.
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    if (v) {
        if (m_param && m_param->caption)
            rdVESetCaptionStatus(comp, m_param->caption, 0);
    } else {
        if (m_param && m_param->caption)
            rdVESetCaptionStatus(comp, m_param->caption, 1);
        else
            saveResultImage();
    }
    rdVEPreviewRefresh(comp);
}

// ---- layout -----------------------------------------------------------------------------------

void KFTextField::changeAction(const QString& text)
{
    if (!m_param)
        return;
    const SubtitleParam& p = *m_param;
    QSizeF size;
    // True when isBack is set or there is a picture. The size then comes from the background, not
    // from the text: 800 × 600 with a showRect of 0.25 × 0.5 gives 200 × 300, and m_contentText
    // stays as it was.
    if ((p.isBack && p.imageaddress.isEmpty()) || !p.imageaddress.isEmpty()) {
        const QSizeF bg = VECodeParam::sharedSingleton().textBgSize();
        size = QSizeF(float(bg.width() * p.showRect.width()), float(bg.height() * p.showRect.height()));
    } else {
        m_contentText = text;
        const QSizeF s = textBoxSize(captionFont(p), layerSize(), text);
        size = QSizeF(float(s.width()), float(s.height()));
    }
    // The centre is held while the size changes: a frame at x 50 with width 100 that grows to 140
    // moves to x 30.
    const QPointF c = m_frame.center();
    setFrame(QRectF(float(c.x() - size.width() / 2), float(c.y() - size.height() / 2), size.width(),
                    size.height()));
    // A hidden field with no engine caption is represented by its snapshot alone, which has to
    // follow the new text.
    if (!m_isVisable && !m_param->caption)
        saveResultImage();
}

void KFTextField::changeAndDisplay(const QString& text)
{
    changeAction(text);
    // Paints at once, where the update in setFrame would wait for the event loop.
    repaint();
}

// ---- drawing ----------------------------------------------------------------------------------

void KFTextField::drawText(QPainter& painter, const QSizeF& size) const
{
    SubtitleParam& p = *m_param;
    const QFont font = captionFont(p);
    const double W = size.width(), H = size.height();
    // Measured again because the frame may be higher than the text needs: with H 100 and h 40 the
    // text rectangle starts at 30.
    const double h = textBoxSize(font, layerSize(), m_contentText).height();
    const QRectF textRect(kInset, (H - h) / 2, W - 2 * kInset, h);

    QTextLayout layout(QString(), font, &layoutDevice());
    const double laidOut = layOut(layout, m_contentText, font, p.alignmentType, textRect.width());
    // Lines sit centred in the text rectangle.
    const QPointF origin(textRect.left(), textRect.top() + std::max(0.0, (textRect.height() - laidOut) / 2));

    QColor colour = p.fontColor.isValid() ? p.fontColor : QColor(Qt::white);
    colour.setAlphaF(float(std::clamp(p.alpha, 0.0, 1.0)));

    // Drawn before the text so the letters cover it. The caption's alpha is not applied to the
    // shadow's colour.
    if (p.shadow) {
        QColor shadow = p.shadowColor.isValid() ? p.shadowColor : QColor(Qt::black);
        painter.setPen(shadow);
        layout.draw(&painter, origin + QPointF(2, 2));
    }
    painter.setPen(colour);
    layout.draw(&painter, origin);

    // The outline comes last and is centred on the glyph edges, so half its width lies over the
    // letters. A font size of 40 with strokeWidth 5 gives a pen 2 units wide; thinner results are
    // raised to 0.5.
    if (p.strokeWidth > 0) {
        // The default is stored in the caption's record, so this const method can change what
        // m_param points to.
        if (!p.bordColor.isValid())
            p.bordColor = QColor(Qt::white);
        QColor stroke = p.bordColor;
        stroke.setAlphaF(float(std::clamp(p.alpha, 0.0, 1.0)));
        QPainterPath outline;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Glyph runs are used rather than the text itself because fallback fonts can split one
            // line into several runs, each with its own raw font.
            for (const QGlyphRun& run : line.glyphRuns()) {
                const QRawFont raw = run.rawFont();
                const auto indexes = run.glyphIndexes();
                const auto positions = run.positions();
                for (qsizetype g = 0; g < indexes.size(); ++g)
                    outline.addPath(raw.pathForGlyph(indexes[g]).translated(origin + positions[g]));
            }
        }
        // The width is a share of the font size, as outlines are given.
        QPen pen(stroke, std::max(0.5, p.fontSize * p.strokeWidth / 100.0));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(outline, pen);
    }
}

void KFTextField::drawContent(QPainter& painter, const QSizeF& size, bool withMarks) const
{
    // drawText relies on this check, as it uses m_param without testing it.
    if (!m_param)
        return;
    const SubtitleParam& p = *m_param;
    const double W = size.width(), H = size.height();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!p.imageaddress.isEmpty()) {
        if (m_isShowContent) {
            const QImage picture(p.imageaddress);
            if (!picture.isNull())
                painter.drawImage(QRectF(0, 0, W, H), picture);
        }
    } else if (m_isVisable || !p.caption || m_isShowContent) {
        if (p.backColor.isValid())
            painter.fillRect(QRectF(kInset, kInset, W - 2 * kInset, H - 2 * kInset), p.backColor);
        drawText(painter, size);
    }
    if (withMarks && m_isVisable && m_isShowBorder) {
        const QColor orange(255, 165, 0);
        QPen pen(orange, 1);
        pen.setDashPattern({10, 5});
        pen.setDashOffset(0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(kInset, kInset, W - 2 * kInset, H - 2 * kInset));
        // Four corners and four side middles, each moved in by the handle's size of 5 where needed
        // to stay inside the frame.
        const QPointF handles[] = {{0, 0},          {0, H - 5},         {W - 5, H - 5}, {W - 5, 0},
                                   {0, H / 2 - 2.5}, {W / 2 - 2.5, H - 5}, {W - 5, H / 2 - 2.5}, {W / 2 - 2.5, 0}};
        for (const QPointF& o : handles)
            painter.fillRect(QRectF(o, QSizeF(5, 5)), orange);
    }
}

QImage KFTextField::renderImage(bool withMarks) const
{
    QImage img = newImage(m_frame.size());
    QPainter painter(&img);
    drawContent(painter, m_frame.size(), withMarks);
    // The painter has to let go of the image before it is handed out.
    painter.end();
    return img;
}

void KFTextField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage img = renderImage(true);
    const double turn = turnDegrees();
    // The frame's place inside the widget, which may be larger when turned.
    const double H = layerSize().height();
    // Subtracting the widget's position gives widget coordinates. A 100 × 50 frame turned by 90
    // degrees sits in a 50 × 100 widget, so its upright top left is (-25, 25); the rotation below
    // brings it back inside.
    const QPointF frameTopLeft(m_frame.x() - x(), H - m_frame.y() - m_frame.height() - y());
    const QRectF target(frameTopLeft, m_frame.size());
    if (turn != 0) {
        painter.translate(target.center());
        painter.rotate(turn);
        painter.translate(-target.center());
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, img);
}

// ---- snapshots and the engine caption ------------------------------------------------------------

void KFTextField::saveResultImage()
{
    setHidden(false);
    m_isShowContent = false;
    saveImage(renderImage(false));
}

void KFTextField::saveImage(const QImage& image)
{
    if (!m_param)
        return;
    SubtitleParam& p = *m_param;
    // Every save takes a new file name, so the old picture must be removed before its path is
    // overwritten, or it would stay in the folder.
    if (!p.resultaddress.isEmpty())
        QFile::remove(p.resultaddress);
    const QString folder = KFFileManager::sharedManager().subtitlesImagePath();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + Help::getTimestampFileName(QStringLiteral("png"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    AtomicFile::write(path, bytes); // a failed write is not reported; the record keeps the path
    p.resultaddress = path;

    // Without a layer there is nothing to measure the place against: the
    // edges stay as they were.
    const QSizeF layer = layerSize();
    if (layer.width() > 0 && layer.height() > 0) {
        const SLIDE_RECT e = edgesFor(m_frame, layer);
        p.left = e.left;
        p.right = e.right;
        p.bottom = e.bottom;
        p.top = e.top;
    }
    if (p.caption) {
        VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
        const SLIDE_RECT r{float(p.left), float(p.top), float(p.right), float(p.bottom)};
        const int moved = rdVESetCaptionShowRect(comp, p.caption, r);
        rdVESetCaptionStatus(comp, p.caption, 1);
        if (moved > 0)
            rdVEPreviewRefresh(comp);
    }
    setHidden(true);
}

void KFTextField::addToVirualVideo(SubtitleParam& p)
{
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    // The handle is cleared along with the caption, so the record does not point to a deleted one
    // while the new one is built.
    if (p.caption) {
        rdVEDeleteCaption(comp, p.caption);
        p.caption = nullptr;
    }
    p.caption = KFTextCaptionBuilder::addParamCaption(comp, p);
    rdVEPreviewRefresh(comp);
}

void KFTextField::disEdit(bool changed)
{
    // Lowered before placeWidget, so that turnDegrees answers 0 and the widget is laid around the
    // upright frame.
    m_isVisable = false;
    placeWidget();
    update();
    if (!m_param)
        return;
    SubtitleParam& p = *m_param;
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    if (changed) {
        // The caption must go before the snapshot: drawContent draws the text of a hidden field
        // with its content flag down only while the record has no engine caption.
        if (p.caption) {
            rdVEDeleteCaption(comp, p.caption);
            p.caption = nullptr;
        }
        saveResultImage();
        addToVirualVideo(p);
    } else if (p.caption) {
        // Nothing was edited, so the edges already in the record are sent again and no new picture
        // is made.
        const SLIDE_RECT r{float(p.left), float(p.top), float(p.right), float(p.bottom)};
        const int moved = rdVESetCaptionShowRect(comp, p.caption, r);
        rdVESetCaptionStatus(comp, p.caption, 1);
        if (moved > 0)
            rdVEPreviewRefresh(comp);
    }
}

void KFTextField::restoreParam(const SubtitleParamPtr& restored)
{
    if (!restored)
        return;
    // The handle in use is carried over to the restored record, since disEdit deletes the old
    // engine caption through it. Without it that caption would stay in the composition beside the
    // new one.
    VE_CAPTION live = m_param ? m_param->caption : nullptr;
    m_param = restored->mutableCopy();
    m_param->caption = live;
    changeAction(m_param->textContent);
    disEdit(true);
}

// ---- mouse ------------------------------------------------------------------------------------

void KFTextField::post(const QString& name, const QPointF& globalPos)
{
    // The field does not move itself; listeners get the field and the pointer's place. The
    // position is global because a local one would shift whenever the field is moved.
    NotificationCenter::defaultCenter().post(name, this,
                                             {{QStringLiteral("obj"), QVariant::fromValue<QObject*>(this)},
                                              {QStringLiteral("globalPosition"), globalPos}});
}

void KFTextField::mousePressEvent(QMouseEvent* e)
{
    m_downPoint = e->position();
    if (m_downPoint.isNull())
        m_downPoint = QPointF(0.001, 0.001); // a press at the very corner still counts as one
    e->accept();
    // mouseMoveEvent reports drags only while the border shows, so a press has to switch it on
    // first.
    setIsShowBorder(true);
    post(QStringLiteral("MouseDownNotification"), e->globalPosition());
}

void KFTextField::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!(e->buttons() & Qt::LeftButton))
        return;
    if (!(m_isVisable && m_isShowBorder))
        return;
    // A drag that arrives without an earlier press on this field is announced as a press first, so
    // listeners have a starting point.
    if (m_downPoint.isNull()) {
        m_downPoint = e->position();
        post(QStringLiteral("MouseDownNotification"), e->globalPosition());
    }
    post(QStringLiteral("MouseDraggedNotification"), e->globalPosition());
}

void KFTextField::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Posted after a plain click too, so a listener can get it without any drag before it.
    post(QStringLiteral("MouseUpNotification"), e->globalPosition());
}
