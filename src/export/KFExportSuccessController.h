#pragma once
// One export run and its page. What the export dialog hands over: the
// timeline's rows, the output path and name, whether the settings carry video
// and sound, the dialog's refresh. The run builds an engine composition of its
// own (KFExportCompositionBuilder) from what a save of those rows would write,
// read back as the saved file is read (KFExportRender), so that the file is the
// one the render command makes of the saved project; it sets the output and the encoder settings
// (read from the shared settings at that moment), ticks a one-second timer at
// once and starts the encode on one task of the pool for long work
// (dispatch::longAsync, never the global pool that Qt's drawing waits for); only
// the engine handle crosses to that task. The page shows the progress, the remaining time from
// the third tick on, "取消" with a question before abandoning, and "播放" /
// "打开文件夹" once the file is written.
//
// The user's files come first. The engine writes a temporary file of its own
// and puts it over the output path only when the file is complete, so a run
// that is abandoned or fails leaves whatever was at that path as it was; the
// page never removes the output path itself. Items the composition could not
// take (an offline or unreadable file) are named before the encode starts,
// and the user decides; a file made without them never reads as a plain
// success. A failure says why (disk full, folder not writable, settings
// refused, a source that cannot be read, no progress for a long time). The
// first frame may take as long as it takes. Closing the window while the
// encode runs asks whether it goes on out of sight or stops; an encode that ends
// while that question is open leaves the window on the page that tells how it
// ended. The dialog learns from isWriting() which paths running exports will write. The export
// composition is destroyed once its encode has returned (or at once when the
// run never started one); the encode's state lives apart from the page.
#include "KFExportRemainingTime.h"
#include "KFProjectManager.h"
#include "rdve.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class KFButton;
class KFLabel;
class QLabel;
class QProgressBar;

class KFExportSuccessController : public QWidget
{
    Q_OBJECT
    struct Encode;

public:
    explicit KFExportSuccessController(QWidget* parent = nullptr);
    ~KFExportSuccessController() override;

    // ---- handed over by the export dialog, in this order ----------------------------
    KFProjectManager::MaterialDic materialViewDic; // row key → the row's items
    bool hasVideo = false;
    bool hasAudio = false;
    QPointer<QWidget> vc;                          // the dialog; held, not read
    QString fileName;                              // name "." extension
    QString filePath;                              // folder "/" name "." extension
    QString directoryPath;                         // the folder as typed
    std::function<void()> refreshBlock;

    // ---- the run's state ----------------------------------------------------------------
    VE_COMPOSITION hVirualEncoder = nullptr;
    bool isCancelStatus = true;
    double progrossVal = 0.0;                      // percent
    int32_t timmerActionCount = 0;
    bool failed() const { return m_failed; }
    // Why the run failed (empty while it has not).
    const QString& failureText() const { return m_failureText; }
    // The items left out of the file, as the user agreed before the encode: the texts
    // that name them and, at the same index, the whole path of each file.
    const QStringList& missingItems() const { return m_missingItems; }
    // The encode is running and has not been asked to stop.
    bool isRunning() const;
    // The remaining time last shown, in seconds (< 0 while none is shown).
    double remainingSeconds() const { return m_remainingSeconds; }

    // Builds the page; then saveVideo() starts the run. False when nothing was
    // started because the user would not export without unavailable items (the
    // page is then not to be shown); true otherwise, a failed start included.
    void initExportView();
    bool saveVideo();
    void countTime();
    void reloadExportData();
    void judgeButtonShow();
    void cancelButtonClicked();
    void openFileButtonClicked();
    void playButtonClicked();
    // Stops the encode (its temporary file goes; the output path is not touched).
    void stopEncode();
    // The window was closed while the encode goes on: a failure is told apart.
    void continueInBackground();

    // ---- the page's views ---------------------------------------------------------------
    KFLabel* titleLabel = nullptr;
    KFButton* playButton = nullptr;
    KFButton* openFileButton = nullptr;
    KFButton* cancelButton = nullptr;
    KFLabel* exportProgressValLabel = nullptr;
    QProgressBar* exportProgress = nullptr;
    QLabel* comboBoxTextField = nullptr;
    QLabel* exportAlertTextField = nullptr;
    QLabel* remainingTimeTextField = nullptr;
    QWidget* quitBgView = nullptr;
    QLabel* quitQuestionLabel = nullptr; // the abandon question, or that the export ended under it
    QTimer* showTimer() { return &m_timer; }

    // Where the progress is read (tests replace it); the engine's by default.
    std::function<double(VE_COMPOSITION)> progressSource;
    // Milliseconds of a steady clock, read with each progress (tests replace it).
    std::function<qint64()> clockSource;
    // Without any progress for this long once frames came, a run counts as stalled.
    static constexpr qint64 kStallMs = 180000;
    // "播放" opens the file with the desktop's application, "打开文件夹" shows the
    // folder; both replaceable for the whole process (tests).
    static void setOpenFileHandler(std::function<void(const QString&)> handler);
    static void setRevealFolderHandler(std::function<void(const QString&)> handler);
    // Stops every encode still running, its partial output removed (used when the
    // editor quits).
    static void stopRunningEncodes();
    // A running export will write `path` (compared as absolute, cleaned paths).
    static bool isWriting(const QString& path);
    // The output paths of the exports running now.
    static QStringList runningOutputs();
    // One export, followed to its end: the question on quitting tells what became of
    // each export it named while it is open.
    class Run
    {
    public:
        enum class State { Running, Written, Failed, Stopped };
        State state() const;
        QString path() const;
        QString fileName() const;
        // Why it failed (empty unless Failed).
        QString failure() const;

    private:
        friend class KFExportSuccessController;
        std::shared_ptr<const Encode> m_encode;
    };
    // The exports running now.
    static QList<Run> runningExports();

    // Asked before an encode that would leave items out (the item texts and the
    // whole path of each); true exports without them. Replaceable (tests); an empty
    // function brings back the question, as for the two below.
    static void setMissingItemsQuestion(std::function<bool(QWidget*, const QStringList&, const QStringList&)> ask);
    // What closing the window while the encode runs does.
    enum class CloseChoice { Continue, Stop, Back };
    static void setCloseQuestion(std::function<CloseChoice(QWidget*, const QString& fileName)> ask);
    // Tells the user that an export whose window was closed has failed (the text).
    static void setBackgroundFailureNotice(std::function<void(const QString&)> tell);
    // The user's text for an engine failure code of the encode; with the file the engine
    // named for a source that could not be read, that file by name and path.
    static QString reasonText(int code);
    static QString reasonText(int code, const QString& source);
    // The file of a source that broke while the encode ran (empty when none was named).
    const QString& failedSource() const { return m_failedSource; }

signals:
    // The page asks its window to close and end its modal run.
    void closeRequested();

private:
    void fail(const QString& why);
    // The failure text whole: its field and the page grow to hold its lines.
    void showWholeAlert(const QString& text);
    void encodeEnded(int result, const QString& source);
    void stopTimer();
    void showRemaining(double seconds);
    void closeQuestionPanel();

    QTimer m_timer;
    std::shared_ptr<Encode> m_encode;
    bool m_failed = false;
    QString m_failureText;
    QString m_failedSource;
    QStringList m_missingItems;
    QStringList m_missingPaths;
    double m_remainingSeconds = -1;
    KFExportRemainingTime m_remaining;
    double m_lastProgress = -1;
    qint64 m_lastChangeMs = 0;
};

// The modal run window.
class KFExportSuccessWindowController : public QDialog
{
    Q_OBJECT
public:
    explicit KFExportSuccessWindowController(QWidget* parent = nullptr);
    KFExportSuccessController* content() const { return m_content; }
    // The refresh called when the window is closed by its title bar.
    std::function<void()> refreshBlock;

protected:
    void closeEvent(QCloseEvent* e) override;
    void done(int result) override;

private:
    KFExportSuccessController* m_content;
    bool m_closingFromPage = false;
};
