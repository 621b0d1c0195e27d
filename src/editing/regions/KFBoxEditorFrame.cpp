/*
 * Lets the user choose a region of the picture with a crop box, either held to the project's
 * aspect ratio or free. Box moves are announced at once through postCropBoxChangedNotification.
 * Changes that refit the box by button go through a counter and a delay, so a quick series ends in
 * one announcement. Cancel and done send such a waiting announcement before they act.
 */
#include "KFBoxEditorFrame.h"

#include "Dispatch.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFProjectManager.h"

#include <QPointer>

KFBoxEditorFrame::KFBoxEditorFrame(const QRect& frame, const QString& timeLineChanged, QWidget* parent)
    : KFRegionEditorFrame(frame, timeLineChanged, parent)
    , m_cropBoxView(new KFCropBoxView(QRectF(), tailorImageView()))
    , m_resetButton(new KFButton(QStringLiteral("重置"), this))
    , m_aspectRatioButton(KFButton::checkBox(QStringLiteral("保持宽高比"), this))
    , m_cancelButton(new KFButton(QStringLiteral("取消"), this))
    , m_doneButton(new KFButton(QStringLiteral("确定"), this))
{
    m_cropBoxView->setClipRect(QRectF(tailorImageView()->rect()));
    m_cropBoxView->setAspectRatio(projectRatio());
    m_cropBoxView->setFreedom(false);
    // Set after the first fit: before a clip is opened there is nothing to
    // announce, and the editors' announcements are not callable yet.
    m_cropBoxView->mDelegate = this;
    styleButton(m_resetButton, false);
    styleButton(m_cancelButton, false);
    styleButton(m_doneButton, true);
    for (auto set : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor,
                     &KFButton::setSelectedColor})
        (m_aspectRatioButton->*set)(QColor(153, 153, 153));
    for (auto set : {&KFButton::setBackgroundNormalColor, &KFButton::setBackgroundHoverColor,
                     &KFButton::setBackgroundHighlightColor, &KFButton::setBackgroundSelectedColor})
        (m_aspectRatioButton->*set)(Qt::transparent);
    m_aspectRatioButton->setButtonState(0u);
    // The checked state goes with setFreedom(false) above: box and button both start with the
    // ratio kept.
    m_aspectRatioButton->setState(1);
    connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetButtonAction(); });
    // A refit still to be announced belongs to this visit: it lands before the
    // editor hands the visit over (done) or puts the entry values back (cancel).
    connect(m_cancelButton, &QAbstractButton::clicked, this, [this] {
        announcePendingChange();
        cancelButtonAction();
    });
    connect(m_doneButton, &QAbstractButton::clicked, this, [this] {
        announcePendingChange();
        doneButtonAction();
    });
    connect(m_aspectRatioButton, &QAbstractButton::clicked, this, [this] { maintainAspectRatio(); });
    layoutButtons();
}

double KFBoxEditorFrame::projectRatio()
{
    return KFProjectManager::sharedManager().aspectRationValue();
}

void KFBoxEditorFrame::layoutButtons()
{
    const int W = width(), H = height();
    m_resetButton->setGeometry(15, H - 55, 100, 35);
    m_aspectRatioButton->setGeometry(125, H - 55, 100, 35);
    m_cancelButton->setGeometry(W - 225, H - 55, 100, 35);
    m_doneButton->setGeometry(W - 115, H - 55, 100, 35);
}

void KFBoxEditorFrame::setBoxFreedom(bool freedom)
{
    // The ratio is cleared whatever the argument, so a caller that wants a fixed ratio must set it
    // after this call.
    m_cropBoxView->setAspectRatio(0);
    m_cropBoxView->setFreedom(freedom);
}

void KFBoxEditorFrame::postChangedLater()
{
    // Each call takes a new number, and a timer acts only if its number is still the latest: after
    // three quick calls, 1 and 2 do nothing and 3 announces. The QPointer covers a frame destroyed
    // during the wait.
    const int pending = ++m_pendingChange;
    dispatch::mainAfter(100, [self = QPointer<KFBoxEditorFrame>(this), pending] {
        if (self && self->m_pendingChange == pending)
            self->announcePendingChange();
    });
}

void KFBoxEditorFrame::announcePendingChange()
{
    // If a button has already announced change 3, the timer for 3 still finds its number current
    // but stops here, so nothing is announced twice.
    if (m_pendingChange <= m_announcedChange)
        return;
    m_announcedChange = m_pendingChange;
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
}

void KFBoxEditorFrame::kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r)
{
    // Every drag step is announced like a release, so listeners follow the box while it moves.
    kf_cropBoxViewMouseUp(box, r);
}

void KFBoxEditorFrame::kf_cropBoxViewMouseUp(KFCropBoxView*, const QRectF& r)
{
    postCropBoxChangedNotification(pictureSize(), r);
}

void KFBoxEditorFrame::maintainAspectRatio()
{
    const bool on = m_aspectRatioButton->state() == 1;
    storeKeepsAspectRatio(on);
    m_cropBoxView->setFreedom(!on);
    postChangedLater();
}

void KFBoxEditorFrame::resetButtonAction()
{
    m_cropBoxView->setClipRect(QRectF(QPointF(0, 0), pictureSize()));
    storeKeepsAspectRatio(true);
    m_aspectRatioButton->setState(1);
    setBoxFreedom(false);
    // This must follow setBoxFreedom, which has just set the ratio to 0.
    m_cropBoxView->setAspectRatio(projectRatio());
    resetRegion();
    // The full-picture box is announced immediately, and the delayed call then reports the box as
    // it stands after the refit.
    postCropBoxChangedNotification(pictureSize(), m_cropBoxView->clipRect());
    postChangedLater();
}
