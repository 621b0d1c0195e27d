/*
 * Moves a knob along a track and turns the pointer's x into a progress. Resizing, setProgress()
 * and dragging each place the knob first and then stretch the tint from the left to under it. A
 * press or drag goes through dragTo(), which also informs the delegate; setProgress() moves the
 * parts silently.
 */
#include "SJProgressSlider.h"

#include "KFImageNamed.h"
#include "KFImageView.h"

#include <QMouseEvent>
#include <QtMath>

SJProgressSlider::SJProgressSlider(QWidget* parent)
    : QWidget(parent)
{
    build();
}

SJProgressSlider::SJProgressSlider(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    // The size comes first because build() reads width() and height().
    setGeometry(frame);
    build();
}

void SJProgressSlider::build()
{
    const int w = width(), h = height();
    m_back = new KFImageView(this);
    // Centred vertically: at height 20 the 8-high track starts at y = 6 and the 4-high tint at y =
    // 8.
    m_back->setGeometry(0, qRound((h - 8) * 0.5), w, 8);
    m_back->setImage(kf::imageNamed(QStringLiteral("slider")));
    m_tint = new KFImageView(this);
    m_tint->setGeometry(0, qRound((h - 4) * 0.5), 2, 4);
    m_tint->setImage(kf::imageNamed(QStringLiteral("move")));
    m_knob = new KFImageView(this);
    m_knob->setGeometry(0, 0, h, h);
    m_knob->setImage(kf::imageNamed(QStringLiteral("ico_an")));
    for (KFImageView* v : {m_back, m_tint, m_knob}) {
        v->setImageScaling(KFImageView::ScaleAxesIndependently);
        // The pictures cover the slider, so they let the mouse through to its own handlers.
        v->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_back->setLayerCornerRadius(5);
    m_tint->setLayerCornerRadius(5);
    m_progress = 0;
}

void SJProgressSlider::resizeEvent(QResizeEvent*)
{
    const int w = width();
    m_back->setGeometry(m_back->x(), m_back->y(), w, m_back->height());
    const int kw = m_knob->width();
    // The qMax keeps the upper bound from falling below 0 when the slider is narrower than its
    // knob.
    const double x = qBound(0.0, double(m_progress) * (w - kw), double(qMax(0, w - kw)));
    m_knob->move(qRound(x), m_knob->y());
    m_tint->resize(qRound(x + kw / 2.0), m_tint->height());
    update();
}

void SJProgressSlider::setProgress(float p)
{
    m_progress = p;
    const int w = width(), kw = m_knob->width();
    double x = 0;
    // With maxValue 200, p = 50, width 220 and knob width 20, x = 50 * 200 / 200 = 50.
    if (maxValue != 0)
        x = double(p) * (w - kw) / double(maxValue);
    x = qBound(0.0, x, double(qMax(0, w - kw)));
    m_knob->move(qRound(x), m_knob->y());
    m_tint->resize(qRound(x + height() / 2.0), m_tint->height());
}

void SJProgressSlider::setTickrefresh(bool on)
{
    m_tickrefresh = on;
    if (!on)
        return;
    const QSizeF is = kf::imagePointSize(m_knob->image());
    if (is.isEmpty())
        return;
    // Sizes are rounded up so that a fractional picture size still fits.
    m_knob->setGeometry(m_knob->x(), qRound((height() - is.height()) * 0.5), qCeil(is.width()), qCeil(is.height()));
}

void SJProgressSlider::dragTo(double localX)
{
    const double kw = m_knob->width();
    const double trackRight = m_back->x() + m_back->width();
    // The knob's centre stays half a knob from both track ends. With a 220-wide track at 0 and a
    // 20-wide knob, localX 5 gives centre 10 and progress 0; localX 110 gives kx 100 and progress
    // 100 / 200 = 0.5.
    const double centre = qBound(kw / 2.0, localX, qMax(kw / 2.0, trackRight - kw / 2.0));
    const double kx = centre - kw / 2.0;
    m_knob->move(qRound(kx), m_knob->y());
    m_tint->resize(qRound(kx + kw / 2.0), m_tint->height());
    const double span = m_back->width() - kw;
    m_progress = span > 0 ? float((kx - m_back->x()) / span) : 0.0f;
    if (sjDelegate)
        sjDelegate->actionProgressForProgressSliderBlock(this, m_progress);
}

void SJProgressSlider::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (disable || !sjDelegate)
        return;
    // The delegate hears of the press with the progress from before the jump; dragTo() then
    // reports the new one.
    sjDelegate->actionMouseDownForProgressSliderBlock(this, m_progress);
    dragTo(e->position().x());
}

void SJProgressSlider::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (disable || !(e->buttons() & Qt::LeftButton))
        return;
    dragTo(e->position().x());
}

void SJProgressSlider::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    if (disable)
        return;
    if (sjDelegate)
        sjDelegate->actionMouseUpForProgressSliderBlock(this, m_progress);
}
