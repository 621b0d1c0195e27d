#include "KFCropTextView.h"

#include "KFSubtitleTemplate.h"
#include "KFSubtitleToPicture.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
constexpr double kMargin = 4;
constexpr double kTolerance = 12;
const QColor kGripColor(38, 135, 255);

bool near(double v, double a) { return std::abs(v - a) <= kTolerance; }
} // namespace

KFCropTextView::KFCropTextView(QWidget* parent)
    : QWidget(parent)
{
    m_richTextView = new KFRichTextView(this);
    m_richTextView->mDelegate = this;
    m_richTextView->setAutoSetFrame(true);
    m_font = m_richTextView->font();
    m_fontColor = m_richTextView->fontColor();
    m_borderColor = m_richTextView->borderColor();
    m_shadowColor = m_richTextView->shadowColor();
    m_shadowOffset = m_richTextView->shadowOffset();
    m_contentText = m_richTextView->contentText();
    setFrame(QRectF(geometry()));
}

KFCropTextView::~KFCropTextView()
{
    // The editor reports to its owner while it goes.
    m_richTextView->mDelegate = nullptr;
}

QFont KFCropTextView::layerFont(const QString& family, double size)
{
    QFont f(family);
    if (size > 0)
        f.setPointSizeF(size);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// ---- geometry -------------------------------------------------------------------------------

void KFCropTextView::setFrame(const QRectF& frame)
{
    setClipRect(frame.adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

void KFCropTextView::setClipRect(const QRectF& r)
{
    m_clipRect = r;
    // The box stands where its caption is drawn: a place that runs out of the
    // picture is drawn kept inside it, and so is the box and its text.
    m_frame = shownRect(r).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const QRect inner(static_cast<int>(kMargin), static_cast<int>(kMargin),
                      std::max(0, int(std::lround(m_frame.width() - 8))),
                      std::max(0, int(std::lround(m_frame.height() - 8))));
    if (m_imageView)
        m_imageView->setGeometry(inner);
    if (m_richTextView->geometry() != inner)
        m_richTextView->setGeometry(inner);
    applyGeometry();
    update();
}

QRectF KFCropTextView::shownRect(const QRectF& r) const
{
    if (!m_drawsCaption || !parentWidget())
        return r;
    const double W = parentWidget()->width(), H = parentWidget()->height();
    if (!(W > 0) || !(H > 0))
        return r;
    const SLIDE_RECT place{float(r.left() / W), float(r.top() / H), float(r.right() / W), float(r.bottom() / H)};
    const SLIDE_RECT shown = KFSubtitleTemplate::keepInPicture(place);
    if (shown.left == place.left && shown.top == place.top && shown.right == place.right && shown.bottom == place.bottom)
        return r;
    return QRectF(QPointF(double(shown.left) * W, double(shown.top) * H),
                  QPointF(double(shown.right) * W, double(shown.bottom) * H));
}

void KFCropTextView::applyGeometry()
{
    QRectF bounds = m_frame;
    if (m_angle != 0) {
        QTransform t;
        t.translate(m_frame.center().x(), m_frame.center().y());
        t.rotate(m_angle);  // clockwise, as the engine turns the caption
        t.translate(-m_frame.center().x(), -m_frame.center().y());
        bounds = t.mapRect(m_frame);
    }
    setGeometry(QRect(int(std::floor(bounds.x())), int(std::floor(bounds.y())), int(std::ceil(bounds.width())),
                      int(std::ceil(bounds.height()))));
    // A turned box draws its editor itself, turned.
    m_richTextView->setVisible(m_angle == 0);
    if (m_drawsCaption && parentWidget()) {
        // The editor's origin on the picture: unturned, where it lies; turned,
        // drawn at the clip rectangle's corner before the turn.
        const QPointF origin = m_angle == 0 ? QPointF(geometry().topLeft()) + QPointF(kMargin, kMargin)
                                            : m_frame.topLeft() + QPointF(kMargin, kMargin);
        m_richTextView->setCaptionBox(m_clipRect, QSizeF(parentWidget()->size()), origin);
    }
}

void KFCropTextView::setDrawsCaption(bool on)
{
    m_drawsCaption = on;
    if (!on)
        m_richTextView->setCaptionBox({}, {}, {});
    setClipRect(m_clipRect);
}

QPointF KFCropTextView::toFrame(const QPointF& widgetPoint) const
{
    return mapToParent(widgetPoint) - m_frame.topLeft();
}

double KFCropTextView::heightPercentage() const
{
    return m_richTextView ? m_richTextView->heightPercentage() : 1.0;
}

// ---- content --------------------------------------------------------------------------------

QLabel* KFCropTextView::imageView()
{
    if (!m_imageView) {
        m_imageView = new QLabel(this);
        m_imageView->setScaledContents(true);
        m_imageView->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_imageView->setGeometry(QRect(static_cast<int>(kMargin), static_cast<int>(kMargin), std::max(0, int(m_frame.width() - 8)),
                                       std::max(0, int(m_frame.height() - 8))));
        m_imageView->hide();
    }
    return m_imageView;
}

void KFCropTextView::setImageFilePath(const QString& path)
{
    m_imageFilePath = path;
    QImageReader reader(path);
    const QImage img = reader.read();
    imageView()->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
    imageView()->show();
    imageView()->lower();
}

void KFCropTextView::setTextModel(const KFSubtitleTextModelPtr& layer)
{
    m_textModel = layer;
    if (!layer)
        return;
    setEditabled(layer->editable);
    setContentText(layer->textContent);
    const double size = layer->shownFontSize();
    setFont(layerFont(layer->fontName, size > 0 ? size * m_fontScale : size));
    setFontColor(layer->textColor);
    setIsBold(layer->bold);
    setIsItalic(layer->italic);
    setIsUnderLine(layer->underline);
    setTextAlignment(unsigned(layer->textAlignment));
    setBorderWidth(qint64(layer->strokeWidth));
    setBorderColor(layer->borderColor);
    setHasShadow(layer->shadow);
    setShadowColor(layer->shadowColor);
    setTextAlpha(layer->alpha);
    setAngle(layer->angle);
}

void KFCropTextView::setContentText(const QString& s)
{
    // The same text handed back changes nothing: the box stays where it is.
    if (s == m_contentText && s == m_richTextView->contentText())
        return;
    m_contentText = s;
    m_richTextView->setContentText(s);
}

void KFCropTextView::setFont(const QFont& f)
{
    if (f == m_font)
        return;
    m_font = f;
    m_richTextView->setFont(f);
}

void KFCropTextView::setFontColor(const QColor& c)
{
    if (c == m_fontColor)
        return;
    m_fontColor = c;
    m_richTextView->setFontColor(c);
}

void KFCropTextView::setIsBold(bool on)
{
    if (on == m_isBold)
        return;
    m_isBold = on;
    m_richTextView->setIsBold(on);
}

void KFCropTextView::setIsItalic(bool on)
{
    if (on == m_isItalic)
        return;
    m_isItalic = on;
    m_richTextView->setItalic(on ? double(0.3f) : 0.0);
}

void KFCropTextView::setIsUnderLine(bool on)
{
    if (on == m_isUnderLine)
        return;
    m_isUnderLine = on;
    m_richTextView->setIsUnderLine(on);
}

void KFCropTextView::setTextAlignment(unsigned a)
{
    if (a == m_textAlignment && a == m_richTextView->textAlignment())
        return;
    m_textAlignment = a;
    m_richTextView->setTextAlignment(a);
}

void KFCropTextView::setBorderWidth(qint64 w)
{
    if (w == m_borderWidth)
        return;
    m_borderWidth = w;
    m_richTextView->setBorderWidth(int(w));
}

void KFCropTextView::setBorderColor(const QColor& c)
{
    if (c == m_borderColor)
        return;
    m_borderColor = c;
    m_richTextView->setBorderColor(c);
}

void KFCropTextView::setHasShadow(bool on)
{
    if (on == m_hasShadow)
        return;
    m_hasShadow = on;
    m_richTextView->setHasShadow(on);
}

void KFCropTextView::setShadowOffset(const QSizeF& s)
{
    m_shadowOffset = s;
    m_richTextView->setShadowOffset(s);
}

void KFCropTextView::setShadowBlurRadius(double r)
{
    if (r == m_shadowBlurRadius)
        return;
    m_shadowBlurRadius = r;
    m_richTextView->setShadowBlurRadius(r);
}

void KFCropTextView::setShadowColor(const QColor& c)
{
    if (c == m_shadowColor)
        return;
    m_shadowColor = c;
    m_richTextView->setShadowColor(c);
}

void KFCropTextView::setTextAlpha(double a)
{
    if (a == m_textAlpha)
        return;
    m_textAlpha = a;
    m_richTextView->setTextAlpha(a);
}

void KFCropTextView::setEditabled(bool on)
{
    m_editabled = on;
    update();
}

void KFCropTextView::setAngle(double degrees)
{
    m_angle = degrees;
    applyGeometry();
    update();
}

// ---- editor reports -------------------------------------------------------------------------

double KFCropTextView::sizeToFit(double shown, double over, double height) const
{
    // Scaled down alike, the text surely fits; a wrapped text at a smaller size
    // has room for more on a line and may fit in fewer lines at a larger size
    // than that: the largest size whose lines fit is found by halving.
    double fits = shown / over;
    if (!m_richTextView->isWrapped())
        return fits;
    const QString text = m_richTextView->contentText();
    const QString family = m_richTextView->font().family();
    const double wrapWidth = m_richTextView->wrapWidth();
    const double marginX = m_richTextView->textMarginXPercentage();
    const auto heightAt = [&](double size) {
        const KFSubtitleToPicture::WrappedLines lines =
            KFSubtitleToPicture::wrapLines(text, family, wrapWidth / size - 2 * marginX);
        return size * KFSubtitleToPicture::wrappedHeightEm(lines.count(), lines.lineHeightEm);
    };
    double tooLarge = shown;
    for (int i = 0; i < 24 && tooLarge - fits > 0.01; ++i) {
        const double mid = (fits + tooLarge) / 2;
        (heightAt(mid) <= height ? fits : tooLarge) = mid;
    }
    return fits;
}

void KFCropTextView::richTextViewFrameChanged(KFRichTextView*, const QRect& frame)
{
    // The box keeps its centre and takes the text's size, unrounded: the size
    // the caption picture needs for the text at the box's font size, from which
    // the picture finds its lines and the caption's size is read back.
    const QSizeF size = m_richTextView->fittedSize().isEmpty() ? QSizeF(frame.size()) : m_richTextView->fittedSize();
    // The box is the text's size about the box's centre, and nothing else: a
    // new layout of the same size (bold, outline, shadow or colour switched)
    // leaves the box, and the layer's place, as they are, so a style switched
    // and switched back gives back the very place it had.
    if (size == m_textSize) {
        setClipRect(m_clipRect);  // the editor back to the box's size
        return;
    }
    m_textSize = size;
    const QPointF c = m_clipRect.center();
    QRectF r(c.x() - size.width() / 2.0, c.y() - size.height() / 2.0, size.width(), size.height());
    // A text that grows past the picture keeps inside it, by the rule its
    // caption is drawn with: taller than the picture, it is shown smaller (the
    // box refits at that size); otherwise the box moves back inside. Fitting a
    // box that nobody edits (no owner yet) moves nothing.
    if (mDelegate && parentWidget() && parentWidget()->width() > 0 && parentWidget()->height() > 0) {
        const double W = parentWidget()->width(), H = parentWidget()->height();
        const double over = std::max(size.width() / W, size.height() / H);
        const double shown = m_richTextView->pointSize();
        if (over > 1 + 1e-9 && shown > 0) {
            m_richTextView->setFont(layerFont(m_richTextView->font().family(), sizeToFit(shown, over, H)));
            return;
        }
        const SLIDE_RECT kept = KFSubtitleTemplate::keepInPicture(
            SLIDE_RECT{float(r.left() / W), float(r.top() / H), float(r.right() / W), float(r.bottom() / H)});
        if (kept.left != float(r.left() / W) || kept.top != float(r.top() / H))
            r.moveTo(kept.left * W, kept.top * H);
    }
    setClipRect(r);
    if (!m_isNotSendDelegate && mDelegate)
        mDelegate->cropTextViewClipRectChanged(this, m_clipRect);
}

void KFCropTextView::richTextViewContentTextChanged(KFRichTextView*, const QString& text)
{
    m_contentText = text;
    setFont(m_richTextView->font());
    if (!m_isNotSendDelegate && mDelegate)
        mDelegate->cropTextViewContentTextChanged(this, m_contentText);
}

void KFCropTextView::richTextViewFontChanged(KFRichTextView*, const QFont& font)
{
    setFont(font);
    if (!m_isNotSendDelegate && mDelegate)
        mDelegate->cropTextViewFontChanged(this, m_font);
}

void KFCropTextView::richTextViewEndEdit(KFRichTextView*)
{
    if (m_textModel)
        setAngle(m_textModel->angle);
}

// ---- drawing --------------------------------------------------------------------------------

void KFCropTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = m_frame.width(), h = m_frame.height();
    if (m_angle != 0) {
        // Turned about the frame's centre, clockwise as the engine turns it.
        p.translate(m_frame.center() - QPointF(geometry().topLeft()));
        p.rotate(m_angle);
        p.translate(-w / 2, -h / 2);
        // The hidden views drawn on a clear ground (a grab would fill it).
        auto clearRender = [](QWidget* w) {
            QPixmap pm(w->size());
            pm.fill(Qt::transparent);
            w->render(&pm, QPoint(), QRegion(), QWidget::DrawChildren);
            return pm;
        };
        if (m_imageView && !m_imageFilePath.isEmpty())
            p.drawPixmap(m_imageView->geometry().topLeft(), clearRender(m_imageView));
        p.drawPixmap(QPointF(kMargin, kMargin), clearRender(m_richTextView));
    }
    if (!m_editabled)
        return;
    QPen pen(Qt::white, 2);
    pen.setDashPattern({2.5, 1});  // dashes of 5 and gaps of 2 at width 2
    p.setPen(pen);
    QPainterPath path;
    path.moveTo(4, h - 4);
    path.lineTo(4, 4);
    path.lineTo(w - 4, 4);
    path.lineTo(w - 4, h - 4);
    path.lineTo(3, h - 4);
    p.drawPath(path);
    const QPointF squares[] = {{0, h - 8}, {0, h / 2 - 4}, {0, 0}, {w / 2 - 4, 0},
                               {w - 8, 0}, {w - 8, h / 2 - 4}, {w - 8, h - 8}, {w / 2 - 4, h - 8}};
    for (const QPointF& s : squares)
        p.fillRect(QRectF(s, QSizeF(8, 8)), kGripColor);
}

// ---- mouse ----------------------------------------------------------------------------------

void KFCropTextView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (!parentWidget() || e->button() != Qt::LeftButton)
        return;
    if (mDelegate)
        mDelegate->cropTextViewMouseDown(this, e);
    if (!m_editabled)
        return;
    m_pressed = true;
    m_isNotSendDelegate = false;
    m_touchPositon = TouchNone;
    m_startPoint = mapToParent(e->position());
    m_originRect = m_clipRect;
    if (m_angle != 0) {
        m_touchPositon = TouchMove;
        return;
    }
    const QPointF q = toFrame(e->position());
    const double w = m_frame.width(), h = m_frame.height();
    if (near(q.x(), 4) && near(q.y(), h - 4))
        m_touchPositon = TouchBottomLeft;
    else if (near(q.x(), 4) && near(q.y(), h / 2))
        m_touchPositon = TouchLeft;
    else if (near(q.x(), 4) && near(q.y(), 4))
        m_touchPositon = TouchTopLeft;
    else if (near(q.x(), w / 2) && near(q.y(), 4))
        m_touchPositon = TouchTop;
    else if (near(q.x(), w - 4) && near(q.y(), 4))
        m_touchPositon = TouchTopRight;
    else if (near(q.x(), w - 4) && near(q.y(), h / 2))
        m_touchPositon = TouchRight;
    else if (near(q.x(), w - 4) && near(q.y(), h - 4))
        m_touchPositon = TouchBottomRight;
    else if (near(q.x(), w / 2) && near(q.y(), h - 4))
        m_touchPositon = TouchBottom;
    else if (4 < q.x() && q.x() < w - 4 && 4 < q.y() && q.y() < h - 4)
        m_touchPositon = TouchMove;
}

void KFCropTextView::mouseDoubleClickEvent(QMouseEvent* e)
{
    mousePressEvent(e);
    m_clickCount = 2;
}

void KFCropTextView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!parentWidget() || !m_editabled || !m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    const QPointF d = mapToParent(e->position()) - m_startPoint;
    const double W = parentWidget()->width(), H = parentWidget()->height();
    const double ox = m_originRect.x(), oy = m_originRect.y(), ow = m_originRect.width(), oh = m_originRect.height();
    double target = 0;
    switch (m_touchPositon) {
    case TouchNone:
        return;
    case TouchMove:
        setClipRect(QRectF(std::clamp(ox + d.x(), -ow, W), std::clamp(oy + d.y(), -oh, H), ow, oh));
        return;
    case TouchBottomLeft:
    case TouchLeft:
    case TouchTopLeft:
        target = std::max(kMinTextHeight, oh - d.x());
        break;
    case TouchTopRight:
    case TouchRight:
    case TouchBottomRight:
        target = std::max(kMinTextHeight, oh + d.x());
        break;
    case TouchTop:
        target = std::max(kMinTextHeight, oh - d.y());
        break;
    case TouchBottom:
        target = std::max(kMinTextHeight, oh + d.y());
        break;
    default:
        return;
    }
    const double hp = heightPercentage();
    if (!(hp > 0))
        return;
    setFont(layerFont(m_richTextView->font().family(), target / hp));
}

void KFCropTextView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const bool pressed = std::exchange(m_pressed, false);
    const int clicks = m_clickCount;
    m_clickCount = 0;
    if (!m_editabled)
        return;
    if (clicks >= 2)
        setAngle(0);  // edited upright
    // A click selects the box and changes nothing: the box was fitted to its
    // text when it was made, and reporting that fitted place would move the
    // layer. Only a press that moved or resized the box reports where it is.
    if (pressed && mDelegate && m_clipRect != m_originRect)
        mDelegate->cropTextViewClipRectChanged(this, m_clipRect);
}
