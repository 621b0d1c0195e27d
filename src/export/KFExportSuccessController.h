#pragma once
// One export run and its page. What the export dialog hands over: the
// timeline's rows, the output path and name, whether the settings carry video
// and sound, the dialog's refresh. The run builds an engine composition of its
// own (KFExportCompositionBuilder), sets the output and the encoder settings
// (read from the shared settings at that moment), ticks a one-second timer at
// once and starts the encode on one thread-pool task; only the engine handle
// crosses to that task. The page shows the progress, the remaining time from
// the third tick on, "取消" with a question before abandoning, and "播放" /
// "打开文件夹" once the file is written.
//
// A failed run (no composition, a refused frame size, an encode that ends in
// an error, no progress by the third tick) ends on a failure look with one
// closing button, and its partial file is removed. Abandoning stops the encode
// before the file is removed, so no partial output stays. The export
// composition is destroyed once its encode has returned (or at once when the
// run never started one); the encode's state lives apart from the page, so
// closing the window by its title bar lets the encode finish.
#include "KFProjectManager.h"
#include "rdve.h"

#include <QDialog>
#include <QPointer>
#include <QString>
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

    // Builds the page; then saveVideo() starts the run.
    void initExportView();
    void saveVideo();
    void countTime();
    void reloadExportData();
    void judgeButtonShow();
    void cancelButtonClicked();
    void openFileButtonClicked();
    void playButtonClicked();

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
    QTimer* showTimer() { return &m_timer; }

    // Where the progress is read (tests replace it); the engine's by default.
    std::function<double(VE_COMPOSITION)> progressSource;
    // "播放" opens the file with the desktop's application, "打开文件夹" shows the
    // folder; both replaceable for the whole process (tests).
    static void setOpenFileHandler(std::function<void(const QString&)> handler);
    static void setRevealFolderHandler(std::function<void(const QString&)> handler);
    // Stops every encode still running, its partial output removed (used when the
    // editor quits).
    static void stopRunningEncodes();

signals:
    // The page asks its window to close and end its modal run.
    void closeRequested();

private:
    struct Encode;
    void fail();
    void encodeEnded(int result);
    void stopTimer();

    QTimer m_timer;
    std::shared_ptr<Encode> m_encode;
    bool m_failed = false;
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
