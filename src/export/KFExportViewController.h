#pragma once
// The export dialog: a format on the video or audio page, the file name, the
// output folder, the quality, the picture size, the timeline's length and an
// estimated file size; "高级设置" opens the advanced settings and "导出" the run.
//
// The output folder is the setting "lastFileDirectoryPath", else the user's
// Videos folder. The dialog never replaces a file without asking (and the
// question defaults to keeping it), never writes over one of the timeline's
// own media files (by whatever path: a linked folder, a link, a second hard
// link), refuses a name that is not a plain file name (an empty or blank one, a
// folder's), takes the format's extension typed with the name as typed once,
// says why an empty timeline or a sound export of a timeline without sound is
// not exported, and knows the exports still running: it neither proposes nor
// accepts a path one of them will write.
#include "KFExportParameters.h"
#include "KFLabel.h"
#include "KFProjectManager.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class KFButton;
class KFExportQualityView;
class KFExportSuccessWindowController;
class KFExportTabView;

// The settings page: name, folder, quality, size, length and estimate.
class KFExportContentView : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportContentView(QWidget* parent = nullptr);

    KFLabel* nameField;
    KFLabel* directoryField;
    KFButton* directoryFileButton;
    KFExportQualityView* qualityView;
    KFLabel *videoSizeLabel, *durationLabel, *fileSizeLabel;
    // Under the size: why the size in effect is not the one typed (hidden otherwise).
    KFLabel* sizeNoticeLabel;
    KFButton* advancedButton;

    double duration = 0;
    // What the timeline's film holds, for the estimate of its file.
    KFExportContent film;
    QStringList fileArray;
    bool hasVideo = false;
    bool hasAudio = false;
    std::function<void()> directoryClickBlock;
    // Called when the advanced settings were confirmed (the estimate is measured again).
    std::function<void()> settingsConfirmed;

    void setDuration(double seconds);
    // Kilobytes (of 1000 bytes): "NN KB（预估）" under 1000, then MB (of 10^6 bytes) with
    // two decimals under a thousand, then GB.
    void setFileSize(int64_t kilobytes);
    // The estimate is being measured: no figure yet.
    void setEstimating();
    // Shows the notice under the size, or hides it when empty.
    void setSizeNotice(const QString& text);
    // Lists the media files of the output folder into fileArray.
    void getFileArray();
    void directoryFileButtonAction();
    void advancedButtonAction();

    // The quality the picker shows for settings confirmed with `quality` and `bitRate`
    // (the video rate, or a sound format's sound rate): -1, none, for a rate that is no
    // quality's.
    static int qualityShown(int quality, const QString& bitRate);
    // The "输出设置" row: the picture size of an export with video, else the sound's
    // bit rate, sampling rate and channels.
    static QString settingsText(const KFExportModel& settings);
    // The output folder: "lastFileDirectoryPath", else the Videos folder.
    static QString outputFolder();

    // How the folder is chosen (a folders-only file dialog; tests replace it).
    static void setFolderChooser(std::function<QString(QWidget*)> chooser);

signals:
    void exportContentSelectedIndex(KFExportContentView* view, int index);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QList<KFLabel*> m_captions;
    QWidget* m_directoryView;
};

class KFExportViewController : public QWidget
{
    Q_OBJECT
public:
    explicit KFExportViewController(QWidget* parent = nullptr);
    ~KFExportViewController() override;

    void setMaterialViewDic(const KFProjectManager::MaterialDic& rows) { m_rows = rows; }
    void setDuration(double seconds) { m_duration = seconds; }
    void setIsContainsAudio(bool on);
    // Builds the view (selects the video page, which applies "mp4").
    void viewDidLoad();

    KFExportTabView* tabView() const { return m_tabView; }
    KFExportContentView* contentView() const { return m_contentView; }
    KFButton* exportButton() const { return m_exportButton; }
    // How many measured estimates (a gif's) have been shown.
    int measuredEstimates() const { return m_measuredEstimates; }
    const QString& videoFormatVal() const { return m_videoFormatVal; }
    bool hasVideo() const { return m_hasVideo; }
    bool hasAudio() const { return m_hasAudio; }
    const QStringList& currentBitRateArray() const { return m_currentBitRateArray; }
    // The last run window (kept so an encode outlives its closing).
    KFExportSuccessWindowController* runWindow() const { return m_runWindow.get(); }

    void exportTabViewSelectedFormat(KFExportFormat format);
    void exportContentSelectedIndex(int index);
    void fileNameDefaultSetting();
    // The default name again, unless the user typed a name of their own: that
    // one stays through another folder or format.
    void renewDefaultName();
    void exportButtonAction();

    // Asks before replacing an existing file (true: replace). Tests replace it; an
    // empty function brings back the question.
    static void setReplaceQuestion(std::function<bool(QWidget*, const QString&)> ask);
    // Tells the user why a name is refused. Tests replace it.
    static void setRefusalMessage(std::function<void(QWidget*, const QString&)> tell);
    // How the run window is run (modal by default; tests may show it instead).
    static void setRunPresenter(std::function<void(KFExportSuccessWindowController*)> present);
    // Two paths name one file: the same absolute spelling, or the same device and inode
    // (through a linked folder, a link to the file or a second hard link).
    static bool sameFile(const QString& a, const QString& b);

signals:
    void runStarted(KFExportSuccessWindowController* window);

private:
    void showExportSuccessWindowController();
    void updateEstimate();
    void stopEstimate();
    bool isTimelineMedia(const QString& path) const;
    // Some item of the timeline sounds: music, or a clip whose file has a sound stream.
    bool timelineHasSound() const;

    KFLabel* m_titleLabel;
    KFExportTabView* m_tabView;
    KFExportContentView* m_contentView;
    KFButton* m_exportButton;
    QString m_videoFormatVal;
    QString m_defaultName;  // the name last proposed (null before the first)
    QStringList m_currentBitRateArray;
    bool m_hasVideo = false;
    bool m_hasAudio = false;
    bool m_isShowingProgress = false;
    KFProjectManager::MaterialDic m_rows;
    double m_duration = 0;
    int m_estimateRun = 0;         // the estimate in effect: a measurement of an earlier one is dropped
    std::function<void()> m_stopEstimate; // stops the measurement under way
    int m_measuredEstimates = 0;   // measured estimates shown
    bool m_isContainsAudio = false;
    std::unique_ptr<KFExportSuccessWindowController> m_runWindow;
};

class KFExportWindowController : public QDialog
{
    Q_OBJECT
public:
    explicit KFExportWindowController(QWidget* parent = nullptr);
    KFExportViewController* content() const { return m_content; }

    // The export dialog for the open project's timeline (rows, length, sound); for a
    // timeline without items, only the word that there is nothing to export.
    static void openForTimeline(QWidget* parent, const KFProjectManager::MaterialDic& rows);

private:
    KFExportViewController* m_content;
};
