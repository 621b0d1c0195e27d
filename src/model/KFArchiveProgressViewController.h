#pragma once
// The archive dialog: "打包项目" (the menu command's name) with a percentage and a bar while the
// archive is built and zipped on a background thread, then either the
// finished look (where the zip was saved, a link that reveals it, the
// customer-service link, "打开文件夹" and "确定") or, when the archive
// failed, the reason and "确定".
//
// The timeline sets categoryArray and materialViewDic (the items of its clip
// views by row) before the dialog is shown; the archive starts when the view
// first appears and writes KFProjectManager::archiveZipFile(). Cancel while
// running sets the archive's cancel flag and closes the dialog at once; the
// archive stops at its next check, removes what it made and leaves the changed
// flag alone, and its end no longer reaches the closed dialog.
#include "KFProgressViewController.h"
#include "KFProgressWindow.h"
#include "KFProjectManager+Archive.h"

#include <atomic>
#include <functional>
#include <memory>

class CustomBtn;

class KFArchiveProgressViewController : public KFProgressViewController
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 230;

    explicit KFArchiveProgressViewController(QWidget* parent = nullptr);

    KFProjectManager::CategoryList categoryArray;
    KFProjectManager::MaterialDic materialViewDic;

    KFLabel* messageLabel();
    QProgressBar* archiveProgress() { return progressBar(); }
    CustomBtn* archiveFileButton();
    CustomBtn* serviceButton();
    KFButton* openFolderButton();

    // True once the archive step has returned.
    bool isArchived() const { return m_isArchived; }
    // The outcome once the step has returned.
    const KFArchiveResult& archiveResult() const { return m_result; }

    void loadPEVData() override;
    // The finished look (true) or the running look (false).
    void changeSubviewStatues(bool finished);
    void cancelButtonClicked() override;
    void openFolderButtonAction();
    void serviceButtonAction();

    // What the links do, installed by the application: reveal a file in the
    // file manager (default: open its folder), open the customer-service page
    // (default: nothing).
    static void setRevealFileHandler(std::function<void(const QString&)> handler);
    static void setServiceHandler(std::function<void()> handler);

signals:
    // The archive step returned (not after a cancel): ok or failed.
    void archiveFinished(bool ok);

protected:
    bool workStarted() const override { return m_started; }
    void aboutToStart() override { changeSubviewStatues(false); }
    void layoutControls() override;

private:
    void stepReturned(const KFArchiveResult& result);

    KFLabel* m_messageLabel = nullptr;
    CustomBtn* m_archiveFileButton = nullptr;
    CustomBtn* m_serviceButton = nullptr;
    KFButton* m_openFolderButton = nullptr;
    bool m_isArchived = false;
    bool m_started = false;
    std::shared_ptr<std::atomic<bool>> m_cancelToken = std::make_shared<std::atomic<bool>>(false);
    KFArchiveResult m_result;
};

class KFArchiveProgressWindowController : public KFProgressWindowController
{
    Q_OBJECT
public:
    explicit KFArchiveProgressWindowController(QWidget* parent = nullptr)
        : KFProgressWindowController(QSize(KFArchiveProgressViewController::kWidth,
                                           KFArchiveProgressViewController::kHeight),
                                     parent)
    {
    }
};
