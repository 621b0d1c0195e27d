/*
 * Runs a reverse encode on a pool thread and follows it from the dialog's own thread. The timer
 * and the end of the encode both lead to tick(), which reads the progress and decides on success.
 * A run ends once, in succeed() or giveUp(), and m_finished keeps later ticks, cancels and close
 * events from ending it again. The media, output path and callbacks have to be set before
 * startTransfer(), which reads the paths straight away.
 */
#include "KFTransferController.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFLabel.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

namespace {
std::unique_ptr<KFReverseJobFunctions>& testJob()
{
    static std::unique_ptr<KFReverseJobFunctions> f;
    return f;
}
} // namespace

// Keeps a copy, so the caller's struct need not outlive the call; dialogs already made keep the
// functions they copied in their constructor.
void KFTransferController::setJobFunctionsForTesting(const KFReverseJobFunctions* functions)
{
    testJob() = functions ? std::make_unique<KFReverseJobFunctions>(*functions) : nullptr;
}

KFTransferController::KFTransferController(QWidget* parent)
    : KFProgressViewController(QSize(kWidth, kHeight), QString(), parent)
{
    if (testJob())
        m_job = *testJob();
    titleLabel();
    percentLabel();
    fileNameLabel();
    progressBar()->setValue(50);
    cancelButton();
    setTitleString(QString());
    layoutControls();
}

KFTransferController::~KFTransferController()
{
    // A dialog destroyed while converting leaves nothing behind.
    if (m_started && !m_finished)
        giveUp();
}

void KFTransferController::setTitleString(const QString& title)
{
    m_titleString = title;
    titleLabel()->setStringValue(title.isEmpty() ? QStringLiteral("导入文件") : QStringLiteral("  ") + title);
}

void KFTransferController::setFileName(const QString& name)
{
    m_fileName = name;
    fileNameLabel()->setStringValue(name);
}

KFLabel* KFTransferController::fileNameLabel()
{
    if (!m_fileNameLabel)
        m_fileNameLabel = KFProgressLooks::label(QStringLiteral("thumb.png"), Qt::AlignLeft, this);
    return m_fileNameLabel;
}

// The label keeps one decimal while the bar drops the fraction: 42.75 moves the bar to 42.
void KFTransferController::setProgressValue(double value)
{
    m_progressValue = value;
    percentLabel()->setStringValue(QString::asprintf("%.1f%%", value));
    progressBar()->setValue(int(value));
}

void KFTransferController::layoutControls()
{
    const int W = width();
    titleLabel()->setGeometry(0, 0, W, 35);
    percentLabel()->setGeometry(W - 95, 70, 60, 35);
    // At width 500 the name is 360 wide and ends at 395, 10 short of the percentage at 405.
    fileNameLabel()->setGeometry(35, 70, W - 95 - 10 - 35, 35);
    progressBar()->setGeometry(35, 125, W - 70, 12);
    cancelButton()->setGeometry((W - 90) / 2, 177, 90, 35);
}

void KFTransferController::startTransfer()
{
    if (m_started)
        return;
    m_started = true;
    // Lets eventFilter() see the window's close event, which is not sent to this widget.
    if (window())
        window()->installEventFilter(this);
    m_hReverse = m_job.create();
    const QByteArray in = QFile::encodeName(media ? media->filePath() : QString());
    const QByteArray out = QFile::encodeName(runRewardVideoPath);
    m_job.setInput(m_hReverse, in.constData());
    m_job.setOutput(m_hReverse, out.constData());

    // The task works on copies of the handle and functions, so it never reads the dialog's members
    // from the pool thread.
    QPointer<KFTransferController> self(this);
    const VE_REVERSE h = m_hReverse;
    auto encode = m_job.encode;
    auto done = m_encodeDone;
    // A pool of its own for long work: Qt's drawing waits on the global pool.
    dispatch::longAsync([self, h, encode, done] {
        encode(h);
        done->store(true);
        // Queued on the application object, so the check of self and the call run on the main
        // thread, even when the dialog is already gone.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (self)
                self->encodeReturned();
        }, Qt::QueuedConnection);
    });

    m_timer = new QTimer(this);
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &KFTransferController::tick);
    m_timer->start();
    tick();
}

void KFTransferController::tick()
{
    if (m_finished)
        return;
    setProgressValue(m_job.progress(m_hReverse));
    if (m_progressValue >= 99.0)
        succeed();
}

void KFTransferController::encodeReturned()
{
    // A timer tick, a cancel or a close may have ended the run before this queued call arrives.
    if (m_finished)
        return;
    // The copy is complete once the job reads 99 or more; an encode that
    // returned below that made no copy and ends as a cancel.
    tick();
    if (!m_finished)
        giveUp();
}

// Clearing the handle makes a second call harmless; stop has to come before close, which ends the
// handle's use.
void KFTransferController::endJob()
{
    if (m_timer)
        m_timer->stop();
    if (m_hReverse) {
        m_job.stop(m_hReverse);
        m_job.close(m_hReverse);
        m_hReverse = nullptr;
    }
}

void KFTransferController::succeed()
{
    // Set before anything else, so the close event from closeCustomWindow() is not taken for a
    // cancel, which would delete the finished copy.
    m_finished = true;
    setProgressValue(100.0);
    endJob();
    if (media) {
        media->setReversePath(runRewardVideoPath);
        media->setIsReverse(true);
    }
    if (transferSuccessBlock)
        transferSuccessBlock(runRewardVideoPath);
    closeCustomWindow();
}

void KFTransferController::giveUp()
{
    m_finished = true;
    // The job is stopped and closed before its output file is removed.
    endJob();
    if (media)
        media->setIsReverse(false);
    if (!runRewardVideoPath.isEmpty() && QFileInfo::exists(runRewardVideoPath))
        QFile::remove(runRewardVideoPath);
    if (transferCancelBlock)
        transferCancelBlock();
}

void KFTransferController::cancelButtonClicked()
{
    if (m_finished)
        return;
    giveUp();
    closeCustomWindow();
}

bool KFTransferController::eventFilter(QObject* watched, QEvent* e)
{
    // The window's own close control cancels the conversion.
    if (watched == window() && e->type() == QEvent::Close && m_started && !m_finished)
        giveUp();
    return KFProgressViewController::eventFilter(watched, e);
}

KFTransferWindowController::KFTransferWindowController(QWidget* parent)
    : KFProgressWindowController(QSize(KFTransferController::kWidth, KFTransferController::kHeight), parent)
{
}
