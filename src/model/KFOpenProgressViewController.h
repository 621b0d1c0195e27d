#pragma once
// The loading dialog: "加载项目" with a percentage, a bar and "取消", shown
// while the project read by KFProjectOpening::openFile() is built into track
// rows and items on a background thread.
//
// The view starts the load when it first appears. A finished load is handed
// over (KFProjectOpening::finishLoad) before openProgressCompleted: the
// timeline then takes categoryArray and materialArrayDic. Cancel sets the
// open's cancel flag, discards the open at once (the project from before
// openFile is back), ends the modal run and tells openProgressCanceled; the
// cancelled load still runs to its end in the background, but its result is
// dropped and openProgressCompleted does not follow. Closing the window by
// its own close only ends the modal run: the load goes on and its completion
// still arrives.
#include "KFProgressViewController.h"
#include "KFProgressWindow.h"
#include "ProjectFileReader.h"

class KFOpenProgressViewController;

class KFOpenProgressVCDelegate
{
public:
    virtual ~KFOpenProgressVCDelegate() = default;
    // The load has returned and its rows and items are handed over.
    virtual void openProgressCompleted(KFOpenProgressViewController* controller) { (void)controller; }
    // The user pressed Cancel; the open was discarded.
    virtual void openProgressCanceled(KFOpenProgressViewController* controller) { (void)controller; }
};

class KFOpenProgressViewController : public KFProgressViewController
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 200;

    explicit KFOpenProgressViewController(QWidget* parent = nullptr);

    KFOpenProgressVCDelegate* mDelegate = nullptr;

    KFLabel* messageLabel();
    QProgressBar* importProgress() { return progressBar(); }

    // Starts the load (once).
    void loadPEVData() override;
    void cancelButtonClicked() override;

    bool isLoading() const { return m_loading && !m_finished; }
    bool isCancelled() const { return m_cancelled; }
    // What the finished load told the user (a message box "loadNotesMessage"
    // after the hand-over), empty when nothing.
    QString notesMessage() const { return m_notesMessage; }

signals:
    void completed();
    void canceled();

protected:
    bool workStarted() const override { return m_loading; }
    void layoutControls() override;

private:
    void loadFinished(bool handedOver);
    void showNotes();

    QString m_notesMessage;
    KFLabel* m_messageLabel = nullptr;
    bool m_loading = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

// The first stage of an open, in the loading dialog's looks: the project file
// is read and checked on a background thread while "加载项目" shows a moving
// bar and "取消", so that a large or slow file never holds the editor without a
// window. The read starts when the view first appears; when it ends, or on
// Cancel (which stops the read at once), the modal run ends and the window
// closes. The caller then takes result() (KFProjectOpening::adoptFile).
class KFReadProgressViewController : public KFOpenProgressViewController
{
    Q_OBJECT
public:
    explicit KFReadProgressViewController(const QString& path, QWidget* parent = nullptr);

    void loadPEVData() override;
    void cancelButtonClicked() override;

    // Whether the read has ended with a result (not cancelled, not running).
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }
    const ProjectFileReader::Result& result() const { return m_result; }

protected:
    bool workStarted() const override { return m_reading; }

private:
    QString m_path;
    ProjectFileReader::Result m_result;
    bool m_reading = false;
    bool m_finished = false;
    bool m_cancelled = false;
};

// The window of the loading dialog (its content is the view controller).
class KFOpenProgressWindowController : public KFProgressWindowController
{
    Q_OBJECT
public:
    explicit KFOpenProgressWindowController(QWidget* parent = nullptr)
        : KFProgressWindowController(QSize(KFOpenProgressViewController::kWidth,
                                           KFOpenProgressViewController::kHeight),
                                     parent)
    {
    }
};
