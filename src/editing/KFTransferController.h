#pragma once
// The reverse conversion dialog: the engine's reverse encoder writes a copy of
// a clip's file that plays backwards, while an application-modal dialog shows
// the progress ("  倒放", "转换中...", "%.1f%%", a bar and 取消).
//
// The encode runs on the thread pool; a 0.5 s timer (also ticking inside the
// modal run, and once at once) reads the progress. At 99 or more the copy is
// complete under its final name: the media gets reversePath and isReverse and
// the success callback runs. Cancel, closing the window, or an encode that
// ends without the copy stop the job, delete what was written, clear the
// media's isReverse and run the cancel callback.
#include "KFProgressViewController.h"
#include "KFProgressWindow.h"
#include "VEMedia.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class KFLabel;

// The engine's reverse job as the dialog uses it (tests replace parts).
struct KFReverseJobFunctions {
    std::function<VE_REVERSE()> create = [] { return rdVEMediaReverseCreate(); };
    std::function<int(VE_REVERSE, const char*)> setInput = rdVEMediaReverseSetInputFile;
    std::function<int(VE_REVERSE, const char*)> setOutput = rdVEMediaReverseSetOutputPath;
    std::function<int(VE_REVERSE)> encode = rdVEMediaReverseEncode;  // on a pool thread
    std::function<double(VE_REVERSE)> progress = rdVEMediaReverseGetProgress;
    std::function<int(VE_REVERSE)> stop = rdVEMediaReverseStop;
    std::function<int(VE_REVERSE)> close = rdVEMediaReverseClose;
};

class KFTransferController : public KFProgressViewController {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 230;

    explicit KFTransferController(QWidget* parent = nullptr);
    ~KFTransferController() override;

    VEMediaPtr media;
    QString runRewardVideoPath;
    std::function<void(const QString&)> transferSuccessBlock;
    std::function<void()> transferCancelBlock;

    QString titleString() const { return m_titleString; }
    void setTitleString(const QString& title);
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name);
    void setProgressValue(double value);

    KFLabel* fileNameLabel();
    QProgressBar* importProgress() { return progressBar(); }
    QTimer* timer() const { return m_timer; }
    bool isFinished() const { return m_finished; }

    void loadPEVData() override { startTransfer(); }
    void startTransfer();
    void cancelButtonClicked() override;

    // The job functions of dialogs made from now on (null restores the engine's).
    static void setJobFunctionsForTesting(const KFReverseJobFunctions* functions);

protected:
    bool workStarted() const override { return m_started; }
    void layoutControls() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tick();
    void encodeReturned();
    void succeed();
    void giveUp();
    void endJob();

    KFReverseJobFunctions m_job;
    VE_REVERSE m_hReverse = nullptr;
    QString m_titleString;
    QString m_fileName;
    double m_progressValue = 0;
    QTimer* m_timer = nullptr;
    KFLabel* m_fileNameLabel = nullptr;
    bool m_started = false;
    bool m_finished = false;
    // Shared with the pool task: the handle stays valid until it has returned.
    std::shared_ptr<std::atomic<bool>> m_encodeDone = std::make_shared<std::atomic<bool>>(false);
};

// The dialog's window: centred, movable by its background; its close control
// cancels the conversion.
class KFTransferWindowController : public KFProgressWindowController {
    Q_OBJECT
public:
    explicit KFTransferWindowController(QWidget* parent = nullptr);
};
