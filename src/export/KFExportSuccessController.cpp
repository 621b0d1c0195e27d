#include "KFExportSuccessController.h"

#include "KFButton.h"
#include "KFExportCompositionBuilder.h"
#include "KFExportParameters.h"
#include "KFLabel.h"
#include "KFTime.h"
#include "KFWorkspace.h"
#include "StringUtils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>
#include <cmath>

namespace {

std::function<void(const QString&)>& openFileHandler()
{
    static std::function<void(const QString&)> h = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return h;
}

std::function<void(const QString&)>& revealFolderHandler()
{
    static std::function<void(const QString&)> h = [](const QString& folder) { KFWorkspace::selectFile(folder); };
    return h;
}

QColor grey(int n) { return QColor(n, n, n); }

KFButton* pageButton(const QString& title, QWidget* parent)
{
    auto* b = new KFButton(title, parent);
    for (auto set : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor})
        (b->*set)(QColor(255, 255, 255));
    for (auto set : {&KFButton::setCornerNormalRadius, &KFButton::setCornerHoverRadius,
                     &KFButton::setCornerHighlightRadius})
        (b->*set)(3);
    b->setBackgroundHoverColor(QColor(41, 126, 255));
    b->setBackgroundHighlightColor(QColor(27, 112, 255));
    b->setButtonState(0u);
    b->setTitle(title);
    return b;
}

QLabel* pageText(QWidget* parent, int px, int greyLevel)
{
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: rgb(%1,%1,%1);").arg(greyLevel));
    return l;
}

void removeFile(const QString& path)
{
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

} // namespace

namespace {
// Encodes still running (main thread only), so that quitting can stop them.
std::vector<std::weak_ptr<void>>& runningEncodes()
{
    static std::vector<std::weak_ptr<void>> list;
    return list;
}
} // namespace

// The encode's own state: shared by the page and the hop back from the encode
// task, so that the page may go away while the encode runs.
struct KFExportSuccessController::Encode {
    VE_COMPOSITION handle = nullptr;
    bool running = false;
    bool ended = false;
    bool userStopped = false;
    bool removeFileWhenEnded = false;
    double finalProgress = 0;
    QString filePath;
    QPointer<KFExportSuccessController> page;

    // Main thread, once the encode task has returned.
    static void finish(const std::shared_ptr<Encode>& e, int result)
    {
        e->finalProgress = result == 1 ? 100.0 : std::max(0.0, rdVEEditProgressEx(e->handle));
        if (result == 1 && !e->userStopped)
            rdVEEditStop(e->handle);
        rdVEVirtualVideoDestory(e->handle);
        e->running = false;
        e->ended = true;
        if (e->removeFileWhenEnded)
            removeFile(e->filePath);
        if (e->page)
            e->page->encodeEnded(result);
    }
};

void KFExportSuccessController::setOpenFileHandler(std::function<void(const QString&)> handler)
{
    openFileHandler() = std::move(handler);
}

void KFExportSuccessController::setRevealFolderHandler(std::function<void(const QString&)> handler)
{
    revealFolderHandler() = std::move(handler);
}

KFExportSuccessController::KFExportSuccessController(QWidget* parent)
    : QWidget(parent)
    , progressSource([](VE_COMPOSITION c) { return rdVEEditProgressEx(c); })
{
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &KFExportSuccessController::countTime);
}

KFExportSuccessController::~KFExportSuccessController()
{
    if (m_encode)
        m_encode->page = nullptr;
}

// ---- page --------------------------------------------------------------------------------

void KFExportSuccessController::initExportView()
{
    setFixedSize(480, 260);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, grey(27));
    setPalette(pal);
    setAutoFillBackground(true);

    titleLabel = KFLabel::labelWithString(QStringLiteral("导出"), this);
    QFont f = titleLabel->font();
    f.setPixelSize(14);
    titleLabel->setFont(f);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setTextColor(QColor(255, 255, 255));
    titleLabel->setDrawsBackground(true);
    titleLabel->setBackgroundColor(grey(83));
    titleLabel->setGeometry(0, 0, width(), 35);

    exportProgress = new QProgressBar(this);
    exportProgress->setRange(0, 100);
    exportProgress->setValue(0);
    exportProgress->setTextVisible(false);
    exportProgress->setGeometry(40, 70, width() - 150, 12);
    exportProgressValLabel = KFLabel::labelWithString(QStringLiteral("0.00%"), this);
    exportProgressValLabel->setTextColor(QColor(255, 255, 255));
    exportProgressValLabel->setGeometry(width() - 100, 62, 70, 28);
    comboBoxTextField = pageText(this, 12, 153);
    comboBoxTextField->setText(QStringLiteral("导出过程中请不要关闭窗口"));
    comboBoxTextField->setGeometry(40, 95, width() - 80, 20);
    exportAlertTextField = pageText(this, 14, 204);
    exportAlertTextField->setGeometry(40, 118, width() - 80, 24);
    remainingTimeTextField = pageText(this, 12, 153);
    remainingTimeTextField->setGeometry(40, 145, width() - 80, 20);
    remainingTimeTextField->hide();

    quitBgView = new QWidget(this);
    quitBgView->setGeometry(40, 95, width() - 80, 70);
    quitBgView->setAutoFillBackground(true);
    QPalette qp = quitBgView->palette();
    qp.setColor(QPalette::Window, grey(44));
    quitBgView->setPalette(qp);
    auto* question = pageText(quitBgView, 14, 220);
    question->setText(QStringLiteral("确定要放弃本次导出吗？已导出的部分将被删除。"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    question->setGeometry(10, 5, quitBgView->width() - 20, 60);
    quitBgView->hide();

    const int half = width() / 2;
    playButton = pageButton(QStringLiteral("播放"), this);
    playButton->setBackgroundNormalColor(QColor(27, 112, 255));
    playButton->setGeometry(half - 100, 180, 90, 35);
    openFileButton = pageButton(QStringLiteral("打开文件夹"), this);
    openFileButton->setBackgroundNormalColor(QColor(53, 53, 53));
    openFileButton->setGeometry(half + 10, 180, 90, 35);
    cancelButton = pageButton(QStringLiteral("取消"), this);
    cancelButton->setBackgroundNormalColor(Qt::transparent);
    cancelButton->setHasBorder(true);
    cancelButton->setBorderNormalWidth(1);
    cancelButton->setBorderNormalColor(QColor(27, 112, 255));
    cancelButton->setGeometry(half - 45, 180, 90, 35);
    cancelButton->hide();
    connect(playButton, &QPushButton::clicked, this, &KFExportSuccessController::playButtonClicked);
    connect(openFileButton, &QPushButton::clicked, this, &KFExportSuccessController::openFileButtonClicked);
    connect(cancelButton, &QPushButton::clicked, this, &KFExportSuccessController::cancelButtonClicked);
}

void KFExportSuccessController::reloadExportData()
{
    if (exportProgress->value() < 100) {
        exportAlertTextField->setText(QStringLiteral("转换中..."));
        comboBoxTextField->show();
        remainingTimeTextField->show();
        titleLabel->setStringValue(fileName);
    } else {
        exportAlertTextField->setText(QStringLiteral("导出视频成功"));
        comboBoxTextField->hide();
        remainingTimeTextField->hide();
        isCancelStatus = false;
    }
    judgeButtonShow();
}

void KFExportSuccessController::judgeButtonShow()
{
    cancelButton->setVisible(isCancelStatus);
    playButton->setVisible(!isCancelStatus);
    openFileButton->setVisible(!isCancelStatus);
    if (!isCancelStatus)
        titleLabel->setStringValue(fileName);
}

// ---- run ---------------------------------------------------------------------------------

void KFExportSuccessController::saveVideo()
{
    const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    hVirualEncoder = rdVEVirtualVideoCreate();
    if (!hVirualEncoder) {
        fail();
        return;
    }
    const QSize size(int(std::clamp<int64_t>(m.width, 0, 1 << 16)), int(std::clamp<int64_t>(m.height, 0, 1 << 16)));
    if (hasVideo && rdVESetFrameSize(hVirualEncoder, size.width(), size.height()) < 0) {
        rdVEVirtualVideoDestory(hVirualEncoder);
        fail();
        return;
    }
    KFExportCompositionBuilder(hVirualEncoder, hasVideo, hasVideo ? size : QSize()).addRows(materialViewDic);
    const QByteArray out = kf::charValue(filePath);
    rdVESetOutPath(hVirualEncoder, kf::cString(out));
    auto toInt = [](const QString& s) { return int(std::clamp<int64_t>(KFExportModel::intValue(s), INT32_MIN, INT32_MAX)); };
    if (hasVideo) {
        const QByteArray codec = kf::charValue(m.vcodec);
        rdVESetVideoCodec(hVirualEncoder, kf::cString(codec));
        rdVESetFPS(hVirualEncoder, double(toInt(m.r)));
        rdVESetVideoBitrate(hVirualEncoder, toInt(m.b));
    }
    if (hasAudio) {
        const QByteArray codec = kf::charValue(m.acodec);
        rdVESetAudioCodec(hVirualEncoder, kf::cString(codec));
        rdVESetAudioChannels(hVirualEncoder, toInt(m.ac));
        rdVESetAudioSamples(hVirualEncoder, toInt(m.ar));
        rdVESetAudioBitrate(hVirualEncoder, toInt(m.ab));
    }
    timmerActionCount = 0;
    m_timer.start();
    countTime();
    rdVEEditMediaInit(hVirualEncoder);

    m_encode = std::make_shared<Encode>();
    m_encode->handle = hVirualEncoder;
    m_encode->filePath = filePath;
    m_encode->page = this;
    m_encode->running = true;
    std::shared_ptr<Encode> encode = m_encode;
    auto& running = runningEncodes();
    running.erase(std::remove_if(running.begin(), running.end(), [](const auto& w) { return w.expired(); }),
                  running.end());
    running.push_back(encode);
    VE_COMPOSITION handle = hVirualEncoder;
    QThreadPool::globalInstance()->start([encode, handle] {
        const int result = rdVEEditMedia(handle);
        QMetaObject::invokeMethod(qApp, [encode, result] { Encode::finish(encode, result); }, Qt::QueuedConnection);
    });
}

void KFExportSuccessController::countTime()
{
    if (m_failed)
        return;
    ++timmerActionCount;
    progrossVal = (m_encode && m_encode->ended) ? m_encode->finalProgress : progressSource(hVirualEncoder);
    if (!std::isfinite(progrossVal) || progrossVal < 0)
        progrossVal = 0;
    if (progrossVal >= 100) {
        progrossVal = 100;
        stopTimer();
    }
    exportProgressValLabel->setStringValue(QString::asprintf("%.2f%%", progrossVal));
    exportProgress->setValue(int(progrossVal));
    reloadExportData();
    if (progrossVal == 100)
        return;
    const int c = timmerActionCount;
    if (c < 3) {
        remainingTimeTextField->hide();
        return;
    }
    remainingTimeTextField->show();
    const double rate = progrossVal / (c - 1);
    if (rate == 0) {
        // No progress in two seconds and more: the encode is stuck.
        remainingTimeTextField->setText(QStringLiteral("预估剩余时间：%1").arg(KFTime::formatTime(0)));
        fail();
        return;
    }
    const auto remaining = int64_t((100 - progrossVal) / rate * 1000000.0);
    remainingTimeTextField->setText(QStringLiteral("预估剩余时间：%1").arg(KFTime::formatTime(remaining)));
}

void KFExportSuccessController::stopTimer()
{
    m_timer.stop();
}

void KFExportSuccessController::fail()
{
    if (m_failed)
        return;
    m_failed = true;
    stopTimer();
    if (m_encode && m_encode->running) {
        m_encode->userStopped = true;
        rdVEEditStop(m_encode->handle);
        rdVEClearScenes(m_encode->handle);
        m_encode->removeFileWhenEnded = true;
    }
    removeFile(filePath);
    if (!exportAlertTextField)
        return;
    exportAlertTextField->setText(QStringLiteral("导出失败"));
    comboBoxTextField->hide();
    remainingTimeTextField->hide();
    quitBgView->hide();
    playButton->hide();
    openFileButton->hide();
    cancelButton->setTitle(QStringLiteral("关闭"));
    cancelButton->show();
    isCancelStatus = false;
}

void KFExportSuccessController::encodeEnded(int result)
{
    if (result != 1 && !m_encode->userStopped)
        fail();
    else if (result == 1 && m_timer.isActive())
        countTime(); // show the finished page without waiting for the next tick
}

// ---- buttons -------------------------------------------------------------------------------

void KFExportSuccessController::cancelButtonClicked()
{
    if (m_failed) {
        if (refreshBlock)
            refreshBlock();
        emit closeRequested();
        return;
    }
    cancelButton->hide();
    quitBgView->show();
    openFileButton->show();
    playButton->show();
    openFileButton->setTitle(QStringLiteral("取消"));
    playButton->setTitle(QStringLiteral("确定"));
    isCancelStatus = false;
}

void KFExportSuccessController::openFileButtonClicked()
{
    if (openFileButton->title() != QStringLiteral("打开文件夹")) {
        quitBgView->hide();
        openFileButton->setTitle(QStringLiteral("打开文件夹"));
        playButton->setTitle(QStringLiteral("播放"));
        const bool done = progrossVal >= 100;
        openFileButton->setVisible(done);
        playButton->setVisible(done);
        cancelButton->setVisible(!done);
        isCancelStatus = true;
        if (done)
            isCancelStatus = false;
        return;
    }
    revealFolderHandler()(directoryPath);
    emit closeRequested();
    if (refreshBlock)
        refreshBlock();
}

void KFExportSuccessController::playButtonClicked()
{
    if (playButton->title() == QStringLiteral("播放")) {
        openFileHandler()(filePath);
        emit closeRequested();
        if (refreshBlock)
            refreshBlock();
        return;
    }
    // The question's "确定": the export is abandoned. The engine's stop returns
    // once it has closed the file, so the file is removed after it.
    stopTimer();
    if (m_encode && m_encode->running) {
        m_encode->userStopped = true;
        if (rdVEEditStop(m_encode->handle) == 1)
            hVirualEncoder = nullptr;
        m_encode->removeFileWhenEnded = true;
    }
    removeFile(filePath);
    emit closeRequested();
}

void KFExportSuccessController::stopRunningEncodes()
{
    // The engine's stop returns once the file is closed and its partial output removed;
    // the file itself is not there yet (it is renamed into place only at the end).
    for (const auto& weak : runningEncodes()) {
        if (auto e = std::static_pointer_cast<Encode>(weak.lock()); e && e->running && !e->userStopped) {
            e->userStopped = true;
            e->removeFileWhenEnded = true;
            rdVEEditStop(e->handle);
        }
    }
    runningEncodes().clear();
}

// ---- window ----------------------------------------------------------------------------------

KFExportSuccessWindowController::KFExportSuccessWindowController(QWidget* parent)
    : QDialog(parent)
    , m_content(new KFExportSuccessController(this))
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("导出"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
    connect(m_content, &KFExportSuccessController::closeRequested, this, [this] {
        m_closingFromPage = true;
        close();
        m_closingFromPage = false;
    });
}

void KFExportSuccessWindowController::closeEvent(QCloseEvent* e)
{
    e->accept();
    QDialog::closeEvent(e); // ends in done()
}

void KFExportSuccessWindowController::done(int result)
{
    // The title bar's close and Escape both end here: the dialog behind rereads its
    // folder and proposes the next name (after Escape it offered the name just used).
    if (!m_closingFromPage && isVisible() && refreshBlock)
        refreshBlock();
    QDialog::done(result);
}
