/*
 * Probes the chosen files one by one on a pool thread, shows progress on the main thread and
 * finally gives the delegate the refused and the accepted paths. The sheet and the task share a
 * Run, which outlives a closed sheet. The probe and delegate are copied into it at the start, so
 * both must be set before loadLocalData().
 */
#include "KFImportProgressControll.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "LibraryResources.h"
#include "VEMediaHelper.h"

#include <QFileInfo>
#include <QProgressBar>

namespace {
// An empty function stands for the built-in engineProbe(); loadLocalData() makes that choice.
KFImportProgressControll::Probe& probeFunction()
{
    static KFImportProgressControll::Probe probe;
    return probe;
}
} // namespace

// Everything the loop reads or writes; shared by the sheet and the pool task.
struct KFImportProgressControll::Run {
    QStringList files;
    // Set on the main thread and read on the pool thread, hence atomic.
    std::atomic<bool> cancel{false};
    // Weak, as the sheet may go while files are still being probed; the pool thread leaves it to
    // the main-thread tasks to use.
    QPointer<KFImportProgressControll> sheet;
    QPointer<QObject> delegate;
    KFImportProgressControll::Probe probe;
};

void KFImportProgressControll::setProbe(Probe probe)
{
    probeFunction() = std::move(probe);
}

KFImportProgressControll::ProbeResult KFImportProgressControll::engineProbe(const QString& path)
{
    bool readable = false;
    KFTrackMaterialModelPtr record = VEMediaHelper::getLocalMediaInfo(path, &readable);
    if (!readable)
        return {nullptr, ImportCheck::refusedByEngine(path)};
    return {record};
}

KFImportProgressControll::KFImportProgressControll(QWidget* parent)
    : KFProgressViewController(QSize(kWidth, kHeight), QStringLiteral("导入文件"), parent)
{
    titleLabel();
    fileNameLabel();
    percentLabel();
    percentLabel()->setWantsLayer(true);
    progressBar();
    cancelButton();
    // A base constructor cannot reach this override, so the controls are placed here, once they
    // exist.
    layoutControls();
}

KFImportProgressControll::~KFImportProgressControll() = default;

KFLabel* KFImportProgressControll::fileNameLabel()
{
    if (!m_fileNameLabel) {
        m_fileNameLabel = KFProgressLooks::label(QStringLiteral(" "), Qt::AlignLeft, this);
        // Cutting the middle keeps the start of a long name and its extension readable.
        m_fileNameLabel->setLineBreakMode(KFTextFieldBase::TruncatingMiddle);
    }
    return m_fileNameLabel;
}

void KFImportProgressControll::layoutControls()
{
    KFProgressViewController::layoutControls();
    const int W = width();
    fileNameLabel()->setGeometry(35, 65, W - 140, 35);
    cancelButton()->setGeometry(W / 2 - 45, 145, 90, 35);
}

// Only raises the flag: a probe under way runs to its end, and the sheet closes when the loop has
// stopped. Before loading starts there is no run and the click does nothing.
void KFImportProgressControll::cancelButtonClicked()
{
    if (m_run)
        m_run->cancel.store(true);
}

void KFImportProgressControll::showProgress(const QString& path, int index, int count)
{
    fileNameLabel()->setStringValue(QFileInfo(path).fileName());
    // The index counts from 0, so the third of four files shows 3 / 4 = 0.75. The count is at
    // least 1, because an empty list never starts a run.
    setProgress(double(index + 1) / double(count));
    emit progressShown(percentLabel()->stringValue(), fileNameLabel()->stringValue());
}

void KFImportProgressControll::loadLocalData(const QStringList& paths)
{
    // A sheet serves one run; later calls are ignored. An empty list closes it without telling the
    // delegate.
    if (m_started)
        return;
    m_started = true;
    if (paths.isEmpty()) {
        closeCustomWindow();
        return;
    }
    auto run = std::make_shared<Run>();
    run->files = paths;
    run->sheet = this;
    run->delegate = m_delegate;
    run->probe = probeFunction() ? probeFunction() : Probe(&KFImportProgressControll::engineProbe);
    m_run = run;
    dispatch::globalAsync([run] {
        QStringList probed;
        QList<KFTrackMaterialModelPtr> records;
        QList<ImportRefusal> refused;
        const int count = int(run->files.size());
        for (int i = 0; i < count; ++i) {
            // Files not yet reached land in neither list; those already probed are still reported
            // as accepted or refused.
            if (run->cancel.load())
                break;
            const QString path = run->files[i];
            // A FIFO or device is never handed to the probe: reading it could block.
            QString why = ImportCheck::unreadable(path);
            KFTrackMaterialModelPtr record;
            if (why.isEmpty()) {
                ProbeResult result = run->probe(path);
                record = result.record;
                why = result.refusal;
            }
            if (record) {
                // The picture is dropped before the record joins the list that is serialised
                // below.
                record->setThumImage(QImage());
                probed << path;
                records << record;
            } else {
                // A probe that returns neither a record nor a reason still yields a refusal with a
                // text.
                refused.append({path, why.isEmpty() ? ImportCheck::refusedByEngine(path) : why});
            }
            // Hands over the whole list so far, not just the new record; a refused file hands over
            // the same list again.
            KFFileManager::sharedManager().saveTempLocalMaterial(KFTrackMaterialModel::toDataRecord(records));
            dispatch::mainAsync([run, path, i, count] {
                if (run->sheet)
                    run->sheet->showProgress(path, i, count);
            });
        }
        // Queued after every update, so the delegate hears the end after the last one.
        dispatch::mainAsync([run, probed, refused] {
            if (auto* d = library::answering<KFImportProgressControllDelegate>(run->delegate)) {
                // Refusals come before the completion, also after a cancel. The sheet passed is
                // null if it has gone, and it is closed only after both calls.
                d->importProgressRefused(run->sheet.data(), refused);
                d->importProgressCompletion(run->sheet.data(), probed);
            }
            if (run->sheet)
                run->sheet->closeCustomWindow();
        });
    });
}

// Takes its size from the sheet's own constants, so the two stay equal.
KFImportProgressWindowController::KFImportProgressWindowController(QWidget* parent)
    : KFProgressWindowController(QSize(KFImportProgressControll::kWidth, KFImportProgressControll::kHeight), parent)
{
}
