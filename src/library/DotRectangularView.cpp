/*
 * Draws the import placeholder and a tag button. The placeholder's constructor creates both
 * children through their lazy getters; each resize or radius change then runs one layout pass,
 * which places them and renews the clipping mask. A left press becomes one delegate call, with the
 * weakly held owner looked up at that moment.
 */
#include "DotRectangularView.h"

#include "KFImageView.h"
#include "KFLabel.h"
#include "LibraryResources.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

using library::grey;

DotRectangularView::DotRectangularView(QWidget* parent)
    : QWidget(parent)
{
    // Both children must exist before the first layout, because layoutContent() uses m_image and
    // m_label unchecked.
    dotAddImageView();
    dotRectangularTitleLabel();
}

KFImageView* DotRectangularView::dotAddImageView()
{
    if (!m_image) {
        m_image = new KFImageView(this);
        m_image->setImageScaling(KFImageView::ScaleProportionallyUpOrDown);
        m_image->setImage(library::image(QStringLiteral("imgSmallAdd")));
        // Lets a press on the picture reach this view's mousePressEvent(); the label does the
        // same.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    return m_image;
}

KFLabel* DotRectangularView::dotRectangularTitleLabel()
{
    if (!m_label) {
        m_label = KFLabel::labelWithString(QStringLiteral("拖动文件到这里/点击导入媒体"), this);
        QFont f = m_label->font();
        f.setPixelSize(14);
        m_label->setFont(f);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setTextColor(grey(153));
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    return m_label;
}

void DotRectangularView::setCornerRadius(double r)
{
    m_radius = r;
    layoutContent();
}

void DotRectangularView::layoutContent()
{
    const QPointF c = QRectF(rect()).center();
    // The picture sits 10 px above the centre: in a 400 x 300 view it spans (170, 110) to (230,
    // 170), and the hint starts at y = 182.
    const QRectF img(c.x() - 30, c.y() - 10 - 30, 60, 60);
    m_image->setGeometry(img.toRect());
    // 180 wide, or as wide as the hint needs in the font at hand.
    const double w = std::max(180.0, double(m_label->fontMetrics().horizontalAdvance(m_label->stringValue()) + 6));
    m_label->setGeometry(QRectF(c.x() - w / 2, img.bottom() + 12, w, 16).toRect());
    if (m_radius > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        // The mask cuts mouse input at the corners too, and it fits only the current size.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void DotRectangularView::resizeEvent(QResizeEvent*)
{
    layoutContent();
}

void DotRectangularView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QPen pen(Qt::white);
    pen.setWidthF(1);
    pen.setDashPattern({5, 2});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void DotRectangularView::mousePressEvent(QMouseEvent* e)
{
    QWidget::mousePressEvent(e);
    if (e->button() != Qt::LeftButton)
        return;
    if (auto* d = library::answering<DotRectangularViewDelegate>(m_delegate))
        d->dotRectangularViewClick();
}

SourceLocalTypeFileButton::SourceLocalTypeFileButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
}

void SourceLocalTypeFileButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (backgroundColor.isValid())
        p.fillRect(rect(), grey(41));
    if (text().isEmpty())
        return;
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(14);
    p.setFont(f);
    // The chosen blue wins over titleColor. Tag and selectIndex both start at 0, so a fresh button
    // is blue.
    const QColor colour = tag == selectIndex ? QColor(40, 135, 255) : titleColor.isValid() ? titleColor : QColor(Qt::white);
    p.setPen(colour);
    p.drawText(QRectF(0, 4, width(), height()), Qt::AlignHCenter | Qt::AlignTop, text());
}
