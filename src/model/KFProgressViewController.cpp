/*
 * Builds the shared controls on first use, places them on every resize and starts the subclass's
 * work when the view is shown. showEvent asks workStarted and queues loadPEVData; the subclass
 * then reports through setProgress and ends with closeCustomWindow. The getters create what is
 * missing, so layoutControls can run before a subclass has asked for a control.
 */
#include "KFProgressViewController.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "KFProgressWindow.h"

#include <QPointer>
#include <QProgressBar>

KFProgressViewController::KFProgressViewController(const QSize& size, const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    resize(size);
    // Without this a child widget does not paint its own palette background, and the dark colour
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(53, 53, 53));
    setPalette(pal);
}

KFLabel* KFProgressViewController::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = KFProgressLooks::label(m_title, Qt::AlignHCenter, this);
        m_titleLabel->setDrawsBackground(true);
        m_titleLabel->setBackgroundColor(QColor(83, 83, 83));
    }
    return m_titleLabel;
}

KFLabel* KFProgressViewController::percentLabel()
{
    if (!m_percentLabel)
        m_percentLabel = KFProgressLooks::label(QStringLiteral("0%"), Qt::AlignRight, this);
    return m_percentLabel;
}

QProgressBar* KFProgressViewController::progressBar()
{
    if (!m_progressBar) {
        m_progressBar = new QProgressBar(this);
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        m_progressBar->setTextVisible(false);
    }
    return m_progressBar;
}

KFButton* KFProgressViewController::cancelButton()
{
    if (!m_cancelButton) {
        m_cancelButton = new KFButton(QStringLiteral("取消"), this);
        KFProgressLooks::styleButton(m_cancelButton);
        connect(m_cancelButton, &QAbstractButton::clicked, this, &KFProgressViewController::cancelButtonClicked);
    }
    return m_cancelButton;
}

void KFProgressViewController::layoutControls()
{
    const int W = width();
    titleLabel()->setGeometry(0, 0, W, 35);
    // Ends 35 from the right edge, in line with the bar: at a width of 420 it spans 325 to 385,
    // and the bar 35 to 385.
    percentLabel()->setGeometry(W - 95, 65, 60, 35);
    // The bar is drawn 6 points high, centred in its 35-point band.
    progressBar()->setGeometry(35, 90 + (35 - 6) / 2, W - 70, 6);
}

void KFProgressViewController::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutControls();
}

void KFProgressViewController::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // The work starts once the dialog is on screen.
    if (!workStarted()) {
        aboutToStart();
        QPointer<KFProgressViewController> self(this);
        // Queued rather than called, so the show event finishes first. workStarted stays false
        // until the queued call runs, so a second show before then queues another; loadPEVData
        // must therefore ignore repeated calls.
        dispatch::mainAsync([self] {
            if (self)
                self->loadPEVData();
        });
    }
}

void KFProgressViewController::setProgress(double fraction)
{
    // Label and bar both round to whole percents: 0.456 gives 45.6, shown as 46% and set as
    // int(46.1) = 46.
    m_progrossVal = fraction * 100.0;
    percentLabel()->setStringValue(QString::asprintf("%.f%%", m_progrossVal));
    progressBar()->setValue(static_cast<int>(m_progrossVal + 0.5));
}

void KFProgressViewController::closeCustomWindow()
{
    KFProgressLooks::closeWindowOf(this);
}
