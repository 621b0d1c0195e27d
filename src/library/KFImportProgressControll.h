#pragma once
// The import sheet: probes each file on the thread pool, writes the records gathered so
// far to "local/tempCategory.json" after every file, shows the file name, the percentage
// and a bar, and lets the user cancel between files. Its ending (after the last file or a
// cancel) tells the delegate and closes the sheet.
//
// A file that cannot be read (gone, not a regular file, no permission, refused by the
// engine) does not join the bin; the delegate hears of each with its reason.
//
// The loop owns what it uses: closing the sheet by its close box ends only the modal run,
// the loop goes on, and its ending still reaches the delegate.
#include "KFProgressViewController.h"
#include "KFProgressWindow.h"
#include "ImportCheck.h"
#include "KFTrackMaterialModel.h"

#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class KFImportProgressControll;

class KFImportProgressControllDelegate {
public:
    virtual ~KFImportProgressControllDelegate() = default;
    // The sheet (null when it is gone by then) and the probed paths, in order.
    virtual void importProgressCompletion(KFImportProgressControll* sheet, const QStringList& paths) = 0;
    // The files left out, with their reasons; told just before the completion.
    virtual void importProgressRefused(KFImportProgressControll* sheet, const QList<ImportRefusal>& refused)
    {
        (void)sheet;
        (void)refused;
    }
};

class KFImportProgressControll : public KFProgressViewController {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 200;

    explicit KFImportProgressControll(QWidget* parent = nullptr);
    ~KFImportProgressControll() override;

    QStringList fileArray;
    void setMDelegate(QObject* owner) { m_delegate = owner; }

    KFLabel* fileNameLabel();

    // The loop over the paths (runs once).
    void loadLocalData(const QStringList& paths);
    void loadPEVData() override { loadLocalData(fileArray); }
    void cancelButtonClicked() override;

    // What probing a file gave: its record, or none and the reason it cannot join.
    struct ProbeResult {
        ProbeResult(KFTrackMaterialModelPtr r = nullptr, QString why = QString())
            : record(std::move(r)), refusal(std::move(why)) {}
        KFTrackMaterialModelPtr record;
        QString refusal;
    };
    // How a file is probed; tests replace it (an empty function restores the engine's probe).
    using Probe = std::function<ProbeResult(const QString& path)>;
    // The engine's probe: a file it cannot read is refused with the reason.
    static ProbeResult engineProbe(const QString& path);
    static void setProbe(Probe probe);

signals:
    // After each probed file: the percentage text and the file's name as shown.
    void progressShown(const QString& percent, const QString& fileName);

protected:
    bool workStarted() const override { return m_started; }
    void layoutControls() override;

private:
    struct Run;
    void showProgress(const QString& path, int index, int count);

    QPointer<QObject> m_delegate;
    KFLabel* m_fileNameLabel = nullptr;
    std::shared_ptr<Run> m_run;
    bool m_started = false;
};

// The sheet's window: application-modal, centred, movable by its background.
class KFImportProgressWindowController : public KFProgressWindowController {
    Q_OBJECT
public:
    explicit KFImportProgressWindowController(QWidget* parent = nullptr);
};
