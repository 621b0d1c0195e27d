#include "KFTextBgView.h"

#include "Help.h"
#include "KFFont.h"
#include "NotificationCenter.h"
#include "VEMediaManager.h"

#include <QMouseEvent>
#include <QVariant>

KFTextBgView::KFTextBgView(QWidget* parent)
    : QWidget(parent)
    , m_cropTextView(new KFCropTextView(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    m_cropTextView->setFrame(QRectF(rect()));
    m_cropTextView->hide();

    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(this, QStringLiteral("MouseDownNotification"), [this](const Notification& n) {
        auto* box = qobject_cast<KFTextField*>(n.userInfo.value(QStringLiteral("obj")).value<QObject*>());
        // Boxes of another layer are not this layer's business.
        if (box && box->parentWidget() != this)
            return;
        if (box && box != m_editTextField) {
            if (m_editTextField)
                m_editTextField->setIsShowBorder(false);
            m_editTextField = box;
        }
        mouseDownAt(n.userInfo.value(QStringLiteral("globalPosition")).toPointF());
    });
    nc.addObserver(this, QStringLiteral("MouseDraggedNotification"), [this](const Notification& n) {
        auto* box = qobject_cast<KFTextField*>(n.userInfo.value(QStringLiteral("obj")).value<QObject*>());
        if (box && box->parentWidget() != this)
            return;
        mouseDraggedTo(n.userInfo.value(QStringLiteral("globalPosition")).toPointF());
    });
}

KFTextBgView::~KFTextBgView() = default;

QList<KFTextField*> KFTextBgView::boxes() const
{
    return findChildren<KFTextField*>(Qt::FindDirectChildrenOnly);
}

QPointF KFTextBgView::toLayer(const QPointF& globalPos) const
{
    const QPointF p = mapFromGlobal(globalPos);
    return QPointF(p.x(), height() - p.y());
}

void KFTextBgView::mouseDownAt(const QPointF& globalPos)
{
    const QPointF p = toLayer(globalPos);
    const QRectF box = m_editTextField ? m_editTextField->frame() : QRectF();
    m_press = KFCaptionLayerGeometry::press(box, p);
    m_mousePoint = KFCaptionLayerGeometry::gripAt(box, p);
}

void KFTextBgView::mouseDraggedTo(const QPointF& globalPos)
{
    KFTextField* box = m_editTextField;
    if (!box || !box->param())
        return;
    SubtitleParam& p = *box->param();
    const QPointF m = toLayer(globalPos);
    const QRectF frame = KFCaptionLayerGeometry::dragFrame(m_mousePoint, p.isBack, m_press, box->frame(), m);
    box->setFrame(frame);

    if (!p.textContent.isEmpty() && p.imageaddress.isEmpty()) {
        if (m_mousePoint == KFCaptionLayerGeometry::Body) {
            box->changeAction(p.textContent);
        } else {
            const QSizeF room(frame.width() - 10, frame.height() - 10);
            p.fontSize = Help::fitFontSizeForRoom(box->contentText(), room, kf::systemFont(17));
            box->update();
        }
    }

    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    if (!p.caption) {
        // The box draws a new picture; an edited box stays under the pointer.
        const bool shown = box->isVisable();
        box->saveResultImage();
        if (shown)
            box->setHidden(false);
        return;
    }
    const SLIDE_RECT e = KFTextField::edgesFor(box->frame(), QSizeF(size()));
    p.left = e.left;
    p.right = e.right;
    p.bottom = e.bottom;
    p.top = e.top;
    rdVESetCaptionShowRect(comp, p.caption, e);
    const int status = !box->isVisable() ? 1 : (p.imageaddress.isEmpty() ? 0 : 1);
    rdVESetCaptionStatus(comp, p.caption, status);
    rdVEPreviewRefresh(comp);
}

void KFTextBgView::mousePressEvent(QMouseEvent* e)
{
    // Only a press while a box is being edited belongs to the layer; any
    // other goes on to the preview behind.
    m_layerPress = m_editTextField && m_editTextField->isVisable() && !m_editTextField->isHidden();
    if (!m_layerPress) {
        e->ignore();
        return;
    }
    e->accept();
    mouseDownAt(e->globalPosition());
}

void KFTextBgView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_layerPress) {
        e->ignore();
        return;
    }
    e->accept();
    mouseDraggedTo(e->globalPosition());
}

void KFTextBgView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_layerPress) {
        e->ignore();
        return;
    }
    m_layerPress = false;
    e->accept();
}

void KFTextBgView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const double W = width(), H = height();
    for (KFTextField* box : boxes()) {
        const SubtitleParamPtr& p = box->param();
        if (p && p->right > p->left && p->bottom > p->top && W > 0 && H > 0)
            box->setFrame(QRectF(p->left * W, (1 - p->bottom) * H, (p->right - p->left) * W,
                                 (p->bottom - p->top) * H));
        else
            box->setFrame(box->frame());
    }
}
