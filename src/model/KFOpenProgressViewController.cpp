#include "KFOpenProgressViewController.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "KFProjectManager+Open.h"

#include <QProgressBar>

KFOpenProgressViewController::KFOpenProgressViewController(QWidget* parent)
    : QWidget(parent)
{
    resize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(53, 53, 53));
    setPalette(pal);
    titleLabel();
    messageLabel();
    percentLabel();
    importProgress();
    cancelButton();
    layoutControls();
}

KFLabel* KFOpenProgressViewController::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = KFProgressLooks::label(QStringLiteral("加载项目"), Qt::AlignHCenter, this);
        m_titleLabel->setDrawsBackground(true);
        m_titleLabel->setBackgroundColor(QColor(83, 83, 83));
    }
    return m_titleLabel;
}

KFLabel* KFOpenProgressViewController::messageLabel()
{
    if (!m_messageLabel)
        m_messageLabel = KFProgressLooks::label(QStringLiteral("正在加载项目文件，请稍等..."), Qt::AlignLeft, this);
    return m_messageLabel;
}

KFLabel* KFOpenProgressViewController::percentLabel()
{
    if (!m_percentLabel)
        m_percentLabel = KFProgressLooks::label(QStringLiteral("0%"), Qt::AlignRight, this);
    return m_percentLabel;
}

QProgressBar* KFOpenProgressViewController::importProgress()
{
    if (!m_importProgress) {
        m_importProgress = new QProgressBar(this);
        m_importProgress->setRange(0, 100);
        m_importProgress->setValue(0);
        m_importProgress->setTextVisible(false);
    }
    return m_importProgress;
}

KFButton* KFOpenProgressViewController::cancelButton()
{
    if (!m_cancelButton) {
        m_cancelButton = new KFButton(QStringLiteral("取消"), this);
        KFProgressLooks::styleButton(m_cancelButton);
        connect(m_cancelButton, &QAbstractButton::clicked, this, &KFOpenProgressViewController::cancelButtonClicked);
    }
    return m_cancelButton;
}

void KFOpenProgressViewController::layoutControls()
{
    const int W = width();
    m_titleLabel->setGeometry(0, 0, W, 35);
    m_messageLabel->setGeometry(35, 65, W - 105, 35);
    m_percentLabel->setGeometry(W - 95, 65, 60, 35);
    // The bar is drawn 6 points high, centred in its 35-point band.
    m_importProgress->setGeometry(35, 90 + (35 - 6) / 2, W - 70, 6);
    m_cancelButton->setGeometry((W - 90) / 2, 145, 90, 35);
}

void KFOpenProgressViewController::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void KFOpenProgressViewController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The load starts once the dialog is on screen.
    if (!m_loading) {
        QPointer<KFOpenProgressViewController> self(this);
        dispatch::mainAsync([self] {
            if (self)
                self->loadPEVData();
        });
    }
}

void KFOpenProgressViewController::setProgress(double fraction)
{
    m_progrossVal = fraction * 100.0;
    m_percentLabel->setStringValue(QString::asprintf("%.f%%", m_progrossVal));
    m_importProgress->setValue(static_cast<int>(m_progrossVal + 0.5));
}

void KFOpenProgressViewController::loadPEVData()
{
    if (m_loading || m_cancelled)
        return;
    m_loading = true;
    QPointer<KFOpenProgressViewController> self(this);
    auto progress = [self](double p) {
        dispatch::mainAsync([self, p] {
            if (self && !self->m_cancelled && !self->m_finished)
                self->setProgress(p);
        });
    };
    dispatch::globalAsync([progress] { return KFProjectOpening::initProjectData(progress); },
                          [self](KFProjectOpening::LoadResult result) {
                              // Discarded when Cancel was pressed; dropped when the
                              // dialog is gone, as nobody waits for it then.
                              if (!self || self->m_cancelled)
                                  return;
                              self->loadFinished(KFProjectOpening::finishLoad(result));
                          });
}

void KFOpenProgressViewController::loadFinished(bool handedOver)
{
    m_finished = true;
    if (auto* w = qobject_cast<KFProgressWindowController*>(window()))
        w->endModalSession();
    if (handedOver) {
        if (mDelegate)
            mDelegate->openProgressCompleted(this);
        emit completed();
    } else {
        // Cancelled from elsewhere (the open's cancel flag): nothing was handed over.
        m_cancelled = true;
        if (mDelegate)
            mDelegate->openProgressCanceled(this);
        emit canceled();
    }
    closeCustomWindow();
}

void KFOpenProgressViewController::cancelButtonClicked()
{
    if (m_finished || m_cancelled)
        return;
    m_cancelled = true;
    KFProjectManager::sharedManager().setIsCancelOpen(true);
    KFProjectOpening::discardOpen();
    if (auto* w = qobject_cast<KFProgressWindowController*>(window()))
        w->endModalSession();
    if (mDelegate)
        mDelegate->openProgressCanceled(this);
    emit canceled();
    closeCustomWindow();
}

void KFOpenProgressViewController::closeCustomWindow()
{
    KFProgressLooks::closeWindowOf(this);
}
