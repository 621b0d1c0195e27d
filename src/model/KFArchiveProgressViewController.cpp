/*
 * Builds the controls of the archive dialog, runs the archive on a worker thread and shows its
 * outcome. loadPEVData() copies what the worker needs and starts it once; progress and the result
 * come back as callbacks that touch the dialog only while it still exists and was not cancelled.
 * stepReturned() stores the result and then switches the controls from the running look to the
 * finished or failed one. The cancel token is shared by the dialog, the worker and both callbacks,
 * so it outlives a dialog closed early. Two process-wide handlers decide what the links do.
 */
#include "KFArchiveProgressViewController.h"

#include "CustomBtn.h"
#include "Dispatch.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "ProjectFileWriter.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>

namespace {

// Kept in a function-local static, so one handler serves every dialog. It is returned by reference
// so that the setter can replace it, and stays an empty function until then, which callers must
// test before calling. There is no lock around it.
std::function<void(const QString&)>& revealHandler()
{
    static std::function<void(const QString&)> handler;
    return handler;
}

std::function<void()>& serviceHandler()
{
    static std::function<void()> handler;
    return handler;
}

CustomBtn* makeLink(const QString& title, QWidget* parent)
{
    auto* b = new CustomBtn(parent);
    b->setTitle(title);
    b->setTextAlignment(0);
    b->setTextUnderLineStyle(1);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setTitleFont(f);
    b->setTitleColor(QColor(40, 135, 255));
    b->setBackgroundColor(Qt::transparent);
    b->setIsHandCursor(true);
    return b;
}

} // namespace

KFArchiveProgressViewController::KFArchiveProgressViewController(QWidget* parent)
    : KFProgressViewController(QSize(kWidth, kHeight), QStringLiteral("打包项目"), parent)
{
    // Each getter makes its control on the first call. layoutControls() and changeSubviewStatues()
    // then use the member pointers directly, so all four controls of this class must exist before
    // either of them runs.
    titleLabel();
    percentLabel();
    archiveProgress();
    messageLabel();
    archiveFileButton();
    serviceButton();
    openFolderButton();
    cancelButton();
    layoutControls();
    changeSubviewStatues(false);
}

KFLabel* KFArchiveProgressViewController::messageLabel()
{
    if (!m_messageLabel)
        m_messageLabel = KFProgressLooks::label(QStringLiteral("归档文件压缩完成，文件保存至："), Qt::AlignLeft, this);
    return m_messageLabel;
}

CustomBtn* KFArchiveProgressViewController::archiveFileButton()
{
    if (!m_archiveFileButton) {
        // The blank title holds the place until stepReturned() puts the path of the zip here.
        m_archiveFileButton = makeLink(QStringLiteral(" "), this);
        // The link and the "打开文件夹" button share one action, so a change to
        // openFolderButtonAction() affects both.
        m_archiveFileButton->action = [this](CustomBtn*) { openFolderButtonAction(); };
    }
    return m_archiveFileButton;
}

CustomBtn* KFArchiveProgressViewController::serviceButton()
{
    if (!m_serviceButton) {
        m_serviceButton = makeLink(QStringLiteral("遇到问题？打开客服页面"), this);
        m_serviceButton->action = [this](CustomBtn*) { serviceButtonAction(); };
    }
    return m_serviceButton;
}

KFButton* KFArchiveProgressViewController::openFolderButton()
{
    if (!m_openFolderButton) {
        m_openFolderButton = new KFButton(QStringLiteral("打开文件夹"), this);
        KFProgressLooks::styleButton(m_openFolderButton);
        connect(m_openFolderButton, &QAbstractButton::clicked, this,
                &KFArchiveProgressViewController::openFolderButtonAction);
    }
    return m_openFolderButton;
}

void KFArchiveProgressViewController::layoutControls()
{
    KFProgressViewController::layoutControls();
    const int W = width(), H = height();
    // A reason for a failure takes the room of the path and links it replaces, in
    // as many lines as it needs: its end says whether an older archive was kept.
    const bool reason = m_isArchived && !m_result.ok;
    // With the height of 230 a failure reason gets 230 - 65 - 65 = 100 pixels, from y 65 to 165,
    // which ends 10 above the buttons at y 175. The success message keeps 35 pixels, so that the
    // path link fits at y 100.
    m_messageLabel->setGeometry(35, 65, W - 70, reason ? H - 65 - 65 : 35);
    m_archiveFileButton->setGeometry(35, 100, W - 70, 20);
    m_serviceButton->setGeometry(35, 135, W - 70, 20);
    m_openFolderButton->setGeometry(W - 230, H - 55, 90, 35);
    cancelButton()->setGeometry(W - 125, H - 55, 90, 35);
}

// Besides showing and hiding controls this sets m_isArchived, which layoutControls() reads to size
// the message and cancelButtonClicked() reads to tell a cancel from a plain close. One button
// plays both parts; only its title changes.
void KFArchiveProgressViewController::changeSubviewStatues(bool finished)
{
    m_isArchived = finished;
    archiveProgress()->setHidden(finished);
    percentLabel()->setHidden(finished);
    m_messageLabel->setHidden(!finished);
    m_archiveFileButton->setHidden(!finished);
    m_serviceButton->setHidden(!finished);
    m_openFolderButton->setHidden(!finished);
    cancelButton()->setTitle(finished ? QStringLiteral("确定") : QStringLiteral("取消"));
}

void KFArchiveProgressViewController::loadPEVData()
{
    // A second call while the archive runs, or after it has ended, does nothing: one dialog makes
    // one archive.
    if (m_started)
        return;
    m_started = true;
    // Becomes null when the dialog is destroyed, so callbacks that arrive late can notice it
    // instead of using a dangling pointer.
    QPointer<KFArchiveProgressViewController> self(this);
    const QString zipFile = KFProjectManager::sharedManager().archiveZipFile();
    // The worker gets its own copies of the containers and of the token pointer, and so never
    // reads a member of the dialog.
    const auto rows = categoryArray;
    const auto items = materialViewDic;
    const auto token = m_cancelToken;
    // Screen facts are read here, on the GUI thread, and handed to the archive step.
    const QSize screen = ProjectFileWriter::primaryScreenSize();
    auto progress = [self, token](double p) {
        // The archive step calls this from its own thread, hence the hop to the main thread before
        // a widget is touched. The test sits inside the posted call: an update queued before a
        // cancel but run after it is dropped as well.
        dispatch::mainAsync([self, token, p] {
            if (self && !token->load())
                self->setProgress(p);
        });
    };
    dispatch::globalAsync(
        [zipFile, rows, items, progress, token, screen] {
            return KFProjectArchiving::archivePVEToZipFile(zipFile, rows, items, progress,
                                                           [token] { return token->load(); }, screen);
        },
        [self, token](KFArchiveResult result) {
            // A result that arrives after a cancel is dropped here, so neither stepReturned() nor
            // archiveFinished() happens for it.
            if (self && !token->load())
                self->stepReturned(result);
        });
}

void KFArchiveProgressViewController::stepReturned(const KFArchiveResult& result)
{
    // Stored before anything else, since layoutControls() picks the message height from
    // m_result.ok and openFolderButtonAction() takes the path from it.
    m_result = result;
    if (result.ok) {
        m_archiveFileButton->setTitle(result.zipFile);
        changeSubviewStatues(true);
        // Three cases of success: nothing left out gives the plain message; one missing file is
        // named; with three missing, the message names the first and gives the count 3, while the
        // tooltip lists all their paths.
        if (result.leftOut.isEmpty()) {
            m_messageLabel->setStringValue(QStringLiteral("归档文件压缩完成，文件保存至："));
            m_messageLabel->setToolTip(QString());
        } else {
            // Made, but not whole: never the plain success. Two lines fit above the path.
            m_messageLabel->setLineBreakMode(KFTextFieldBase::WordWrapping);
            m_messageLabel->setMaximumNumberOfLines(2);
            const QString first = QFileInfo(result.leftOut.first()).fileName();
            m_messageLabel->setStringValue(
                result.leftOut.size() == 1
                    ? QStringLiteral("归档完成，但素材“%1”不在原处，没有打包。文件保存至：").arg(first)
                    : QStringLiteral("归档完成，但“%1”等 %2 个素材不在原处，没有打包。文件保存至：")
                          .arg(first)
                          .arg(result.leftOut.size()));
            m_messageLabel->setToolTip(QStringLiteral("以下素材文件不在原处，没有打包：\n") +
                                       result.leftOut.join(QLatin1Char('\n')));
        }
    } else {
        // No success look: the reason, and "确定" to close.
        changeSubviewStatues(true);
        m_messageLabel->setLineBreakMode(KFTextFieldBase::WordWrapping);
        m_messageLabel->setMaximumNumberOfLines(0);
        m_messageLabel->setStringValue(QStringLiteral("归档失败：") + result.errorMessage);
        m_messageLabel->setToolTip(result.errorMessage);
        // Has to follow changeSubviewStatues(true): only with m_isArchived set and a failed result
        // does the layout give the message its tall box.
        layoutControls();
        // changeSubviewStatues(true) has just shown these three, and the enlarged message covers
        // the place of the links, so they are hidden again last.
        m_archiveFileButton->setHidden(true);
        m_serviceButton->setHidden(true);
        m_openFolderButton->setHidden(true);
    }
    emit archiveFinished(result.ok);
}

void KFArchiveProgressViewController::cancelButtonClicked()
{
    // After the end the same button only closes the dialog. While running, both flags are raised
    // before closing: the token belongs to this dialog's run, the manager's flag is shared state
    // outside it.
    if (!m_isArchived) {
        m_cancelToken->store(true);
        KFProjectManager::sharedManager().setIsCancelArchive(true);
    }
    closeCustomWindow();
}

void KFArchiveProgressViewController::openFolderButtonAction()
{
    const QString zip = m_result.zipFile;
    // Without a successful result there is no file to reveal, so the click does nothing.
    if (zip.isEmpty() || !m_result.ok)
        return;
    if (revealHandler())
        revealHandler()(zip);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(zip).absolutePath()));
}

void KFArchiveProgressViewController::serviceButtonAction()
{
    if (serviceHandler())
        serviceHandler()();
}

// Passing an empty function brings back the default of opening the folder.
void KFArchiveProgressViewController::setRevealFileHandler(std::function<void(const QString&)> handler)
{
    revealHandler() = std::move(handler);
}

void KFArchiveProgressViewController::setServiceHandler(std::function<void()> handler)
{
    serviceHandler() = std::move(handler);
}
