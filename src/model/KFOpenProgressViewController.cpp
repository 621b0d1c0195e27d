/*
 * Two modal dialogs run one background job each: the derived one reads the project file, the base
 * one builds the project from it. Showing the view leads to loadPEVData, whose completion either
 * ends the dialog or is ignored because Cancel came first. The started, finished and cancelled
 * flags decide that race, so they are set before anything else reacts. The jobs hold the dialog
 * through a QPointer, as it may be destroyed while they run.
 */
#include "KFOpenProgressViewController.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "KFProjectManager+Open.h"
#include "rdve.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QPointer>

KFOpenProgressViewController::KFOpenProgressViewController(QWidget* parent)
    : KFProgressViewController(QSize(kWidth, kHeight), QStringLiteral("加载项目"), parent)
{
    // Creation order is stacking order, and it also matters for the last call: layoutControls uses
    // m_messageLabel directly, without the getter that would create it.
    titleLabel();
    messageLabel();
    percentLabel();
    importProgress();
    cancelButton();
    layoutControls();
}

KFLabel* KFOpenProgressViewController::messageLabel()
{
    if (!m_messageLabel)
        m_messageLabel = KFProgressLooks::label(QStringLiteral("正在加载项目文件，请稍等..."), Qt::AlignLeft, this);
    return m_messageLabel;
}

void KFOpenProgressViewController::layoutControls()
{
    KFProgressViewController::layoutControls();
    const int W = width();
    m_messageLabel->setGeometry(35, 65, W - 105, 35);
    // Centred: at a width of 420 the button starts at (420 - 90) / 2 = 165.
    cancelButton()->setGeometry((W - 90) / 2, 145, 90, 35);
}

void KFOpenProgressViewController::loadPEVData()
{
    if (m_loading || m_cancelled)
        return;
    m_loading = true;
    QPointer<KFOpenProgressViewController> self(this);
    // Called from the background load, so the widgets are touched only in the block passed to
    // mainAsync. That block may run late, hence the checks inside it: a report still queued after
    // the end or a cancel must not move the bar.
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
                              // Stored before loadFinished, which reads it to decide whether to
                              // show the notes.
                              self->m_notesMessage = KFProjectOpening::notesMessage(result.notes);
                              self->loadFinished(KFProjectOpening::finishLoad(result));
                          });
}

void KFOpenProgressViewController::loadFinished(bool handedOver)
{
    // Set first, so that a Cancel click from here on returns without discarding a project that was
    // handed over. The modal run ends before the delegate and the signal are told, and the window
    // closes last.
    m_finished = true;
    if (auto* w = qobject_cast<KFProgressWindowController*>(window()))
        w->endModalSession();
    if (handedOver) {
        if (mDelegate)
            mDelegate->openProgressCompleted(this);
        emit completed();
        if (!m_notesMessage.isEmpty())
            showNotes();
    } else {
        // Cancelled from elsewhere (the open's cancel flag): nothing was handed over.
        m_cancelled = true;
        if (mDelegate)
            mDelegate->openProgressCanceled(this);
        emit canceled();
    }
    closeCustomWindow();
}

void KFOpenProgressViewController::showNotes()
{
    // Over the window the project opens in, once the loading dialog is gone; the
    // load does not wait for the answer.
    QWidget* owner = window() ? window()->parentWidget() : nullptr;
    // Owned by the loading window's parent rather than by the loading window, so the box outlives
    // it. Without a parent it blocks the whole application instead of one window, and it deletes
    // itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("加载项目"),
                                tr("Some items of the project could not be loaded as they were saved."),
                                QMessageBox::Ok, owner);
    box->setObjectName(QStringLiteral("loadNotesMessage"));
    box->setInformativeText(m_notesMessage);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

void KFOpenProgressViewController::cancelButtonClicked()
{
    if (m_finished || m_cancelled)
        return;
    // Set before the load is interrupted, so that its completion, however soon it arrives, finds
    // the flag and does not call finishLoad on a discarded open.
    m_cancelled = true;
    KFProjectManager::sharedManager().setIsCancelOpen(true);
    rdVECancelPendingOpens(); // a file that is slow to answer ends the load at once
    KFProjectOpening::discardOpen();
    if (auto* w = qobject_cast<KFProgressWindowController*>(window()))
        w->endModalSession();
    if (mDelegate)
        mDelegate->openProgressCanceled(this);
    emit canceled();
    closeCustomWindow();
}

// ---- reading the file ------------------------------------------------------------------------------

KFReadProgressViewController::KFReadProgressViewController(const QString& path, QWidget* parent)
    : KFOpenProgressViewController(parent)
    , m_path(path)
{
    messageLabel()->setStringValue(QStringLiteral("正在读取项目文件，请稍等..."));
    percentLabel()->setStringValue(QString());
    // How far a read has come is not known: the bar moves while it runs.
    importProgress()->setRange(0, 0);
}

// The m_finished and m_cancelled used here are this class's own and hide the base's private ones,
// which stay false in this dialog. The base's load is not called, so completed, canceled and the
// delegate stay silent; the caller learns the outcome from isFinished, isCancelled and result.
void KFReadProgressViewController::loadPEVData()
{
    if (m_reading || m_cancelled)
        return;
    m_reading = true;
    QPointer<KFReadProgressViewController> self(this);
    dispatch::globalAsync([path = m_path] { return KFProjectOpening::readFile(path); },
                          [self](ProjectFileReader::Result result) {
                              if (!self || self->m_cancelled)
                                  return;
                              // The result is stored before the window closes, because closing
                              // ends the modal run and the caller may read it right after. Exactly
                              // one of the two flags becomes true.
                              self->m_result = std::move(result);
                              self->m_finished = !self->m_result.cancelled;
                              self->m_cancelled = self->m_result.cancelled;
                              self->closeCustomWindow();
                          });
}

void KFReadProgressViewController::cancelButtonClicked()
{
    if (m_finished || m_cancelled)
        return;
    // Makes the completion drop its result, so result() stays empty after a cancel from here.
    m_cancelled = true;
    KFProjectOpening::cancelReads();
    closeCustomWindow();
}
