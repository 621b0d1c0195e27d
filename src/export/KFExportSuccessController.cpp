#include "KFExportSuccessController.h"

#include "Dispatch.h"
#include "KFButton.h"
#include "KFExportCompositionBuilder.h"
#include "KFExportParameters.h"
#include "KFExportRender.h"
#include "WorkPlaces.h"
#include "KFLabel.h"
#include "KFTime.h"
#include "KFWorkspace.h"
#include "StringUtils.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QSet>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>
#include <cmath>

namespace {

const QString kAbandonQuestion = QStringLiteral("确定要放弃本次导出吗？已导出的部分将被删除。");
const QString kFinishedUnderQuestion = QStringLiteral("导出已完成，文件已保存。");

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

bool askAboutMissingItems(QWidget* parent, const QStringList& items, const QStringList& paths)
{
    constexpr int kShown = 8;
    QStringList lines;
    for (int i = 0; i < std::min<int>(kShown, items.size()); ++i) {
        lines << items.at(i);
        // The whole path under the name: the user has to find the file to mend it.
        if (!paths.value(i).isEmpty())
            lines << QStringLiteral("    ") + QDir::toNativeSeparators(paths.at(i));
    }
    if (items.size() > kShown)
        lines << QStringLiteral("……共 %1 项").arg(items.size());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("导出"),
                    QStringLiteral("以下素材无法读取，导出的文件里它们的位置会是黑屏或无声：\n\n%1\n\n仍要导出吗？")
                        .arg(lines.join(QLatin1Char('\n'))),
                    QMessageBox::NoButton, parent);
    QPushButton* go = box.addButton(QStringLiteral("仍然导出"), QMessageBox::AcceptRole);
    QPushButton* back = box.addButton(QStringLiteral("取消导出"), QMessageBox::RejectRole);
    box.setDefaultButton(back);
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == go;
}

using MissingItemsQuestion = std::function<bool(QWidget*, const QStringList&, const QStringList&)>;
MissingItemsQuestion& missingItemsQuestion()
{
    static MissingItemsQuestion ask = askAboutMissingItems;
    return ask;
}

// The last `count` components of a path, or the whole path when it has no more.
QString pathTail(const QString& path, int count)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (count >= parts.size())
        return path;
    return parts.mid(parts.size() - count).join(QLatin1Char('/'));
}

// What the export cannot take, once per file and reason. An item is named by its file's
// name; files of the same name in different folders (two "gone.mpg" would read as one)
// take as many of their folders as it takes to tell them apart.
void nameMissingItems(const QList<KFExportCompositionBuilder::Unavailable>& unavailable, QStringList* texts,
                      QStringList* paths)
{
    QList<std::pair<QString, QString>> items; // text, path
    for (const auto& u : unavailable) {
        const std::pair<QString, QString> item{u.text(), u.path.isEmpty() ? QString() : QDir::cleanPath(u.path)};
        if (!items.contains(item))
            items.append(item);
    }
    QHash<QString, QStringList> folders; // file name → the distinct paths that bear it
    for (const auto& [text, path] : std::as_const(items)) {
        const QString name = QFileInfo(path).fileName();
        if (!name.isEmpty() && text.startsWith(name) && !folders[name].contains(path))
            folders[name].append(path);
    }
    for (auto& [text, path] : items) {
        const QString name = QFileInfo(path).fileName();
        const QStringList same = folders.value(name);
        if (same.size() < 2 || !same.contains(path))
            continue;
        int depth = 2;
        auto tellsApart = [&](int d) {
            QSet<QString> seen;
            for (const QString& p : same)
                seen.insert(pathTail(p, d));
            return seen.size() == same.size();
        };
        while (!tellsApart(depth) && pathTail(path, depth) != path)
            ++depth;
        text = pathTail(path, depth) + text.mid(name.size());
    }
    for (const auto& [text, path] : std::as_const(items)) {
        if (texts->contains(text))
            continue;
        texts->append(text);
        paths->append(path);
    }
}

using CloseChoice = KFExportSuccessController::CloseChoice;
CloseChoice askAboutClosing(QWidget* parent, const QString& name)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("导出"),
                    QStringLiteral("“%1”仍在导出。关闭此窗口后导出会在后台继续，完成后文件保存在原来的位置。").arg(name),
                    QMessageBox::NoButton, parent);
    QPushButton* go = box.addButton(QStringLiteral("后台继续"), QMessageBox::AcceptRole);
    QPushButton* stop = box.addButton(QStringLiteral("停止导出"), QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(QStringLiteral("返回"), QMessageBox::RejectRole);
    box.setDefaultButton(go);
    box.setEscapeButton(back);
    // The encode goes on under the question. Once it has ended there is nothing left to
    // stop or to send out of sight: the question says how it ended and only goes back to
    // the page.
    QPointer<KFExportSuccessWindowController> window = qobject_cast<KFExportSuccessWindowController*>(parent);
    QTimer poll;
    poll.setInterval(100);
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        if (!window || window->content()->isRunning())
            return;
        poll.stop();
        const KFExportSuccessController* page = window->content();
        box.setText(page->failed() ? QStringLiteral("“%1”导出失败：%2").arg(name, page->failureText())
                                   : QStringLiteral("“%1”%2").arg(name, kFinishedUnderQuestion));
        for (QPushButton** b : {&go, &stop}) {
            box.removeButton(*b);
            delete *b;
            *b = nullptr;
        }
        back->setText(QStringLiteral("确定"));
        box.setDefaultButton(back);
    });
    poll.start();
    box.exec();
    if (stop && box.clickedButton() == stop)
        return CloseChoice::Stop;
    return go && box.clickedButton() == go ? CloseChoice::Continue : CloseChoice::Back;
}

std::function<CloseChoice(QWidget*, const QString&)>& closeQuestion()
{
    static std::function<CloseChoice(QWidget*, const QString&)> ask = askAboutClosing;
    return ask;
}

// Not modal: the user may be working elsewhere when an export out of sight fails.
void showBackgroundFailure(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("导出"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

std::function<void(const QString&)>& backgroundFailureNotice()
{
    static std::function<void(const QString&)> tell = showBackgroundFailure;
    return tell;
}

QString cleanPath(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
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
    bool background = false; // its window was closed while it ran
    int result = 0;          // the engine's answer, once ended
    QString failure;         // why it failed, in the user's words
    double finalProgress = 0;
    QString filePath;
    QString fileName;
    QPointer<KFExportSuccessController> page;

    // Main thread, once the encode task has returned.
    static void finish(const std::shared_ptr<Encode>& e, int result)
    {
        e->finalProgress = result == 1 ? 100.0 : std::max(0.0, rdVEEditProgressEx(e->handle));
        QString source; // the file that could not be read, when the engine names one
        if (result == RDVE_E_IO) {
            const int size = rdVEEditFailedSource(e->handle, nullptr, 0);
            if (size > 0) {
                QByteArray bytes(size + 1, '\0');
                rdVEEditFailedSource(e->handle, bytes.data(), int(bytes.size()));
                source = QString::fromUtf8(bytes.constData());
            }
        }
        if (result == 1 && !e->userStopped)
            rdVEEditStop(e->handle);
        rdVEVirtualVideoDestory(e->handle);
        e->result = result;
        if (result != 1 && !e->userStopped)
            e->failure = reasonText(result, source);
        e->running = false;
        e->ended = true;
        if (e->page)
            e->page->encodeEnded(result, source);
        else if (result != 1 && !e->userStopped) // its window is gone: tell the user apart
            backgroundFailureNotice()(QStringLiteral("“%1”导出失败：%2").arg(e->fileName, e->failure));
    }
};

QString KFExportSuccessController::reasonText(int code, const QString& source)
{
    // A source that broke while the encode ran is named: the user has to find the file.
    if (code == RDVE_E_IO && !source.isEmpty())
        return tr("\"%1\" could not be read: the file is gone, incomplete or damaged, or was changed while it "
                  "was exported (%2)")
            .arg(QFileInfo(source).fileName(), QDir::toNativeSeparators(source));
    return reasonText(code);
}

QString KFExportSuccessController::reasonText(int code)
{
    // Worded here rather than in the engine, so that they reach the user in the user's
    // language (the render command speaks English outside a Chinese locale).
    switch (code) {
    case RDVE_E_NOSPACE: return tr("not enough space on the disk");
    case RDVE_E_DENIED: return tr("the output folder cannot be written");
    case RDVE_E_UNSUPPORTED: return tr("the encoder does not take these export settings");
    case RDVE_E_IO: return tr("a source cannot be read (the file was deleted, changed or is damaged)");
    case RDVE_E_ARGUMENT: return tr("the output format is not supported");
    case RDVE_E_STATE: return tr("there is nothing to export");
    default: return tr("the output file cannot be written");
    }
}

void KFExportSuccessController::setMissingItemsQuestion(
    std::function<bool(QWidget*, const QStringList&, const QStringList&)> ask)
{
    missingItemsQuestion() = ask ? std::move(ask) : askAboutMissingItems;
}

void KFExportSuccessController::setCloseQuestion(std::function<CloseChoice(QWidget*, const QString&)> ask)
{
    closeQuestion() = ask ? std::move(ask) : askAboutClosing;
}

void KFExportSuccessController::setBackgroundFailureNotice(std::function<void(const QString&)> tell)
{
    backgroundFailureNotice() = tell ? std::move(tell) : showBackgroundFailure;
}

bool KFExportSuccessController::isWriting(const QString& path)
{
    return runningOutputs().contains(cleanPath(path));
}

QStringList KFExportSuccessController::runningOutputs()
{
    QStringList paths;
    for (const Run& run : runningExports())
        paths << run.path();
    return paths;
}

QList<KFExportSuccessController::Run> KFExportSuccessController::runningExports()
{
    QList<Run> runs;
    for (const auto& weak : runningEncodes()) {
        if (auto e = std::static_pointer_cast<Encode>(weak.lock()); e && e->running && !e->userStopped) {
            Run run;
            run.m_encode = e;
            runs << run;
        }
    }
    return runs;
}

KFExportSuccessController::Run::State KFExportSuccessController::Run::state() const
{
    if (!m_encode->failure.isEmpty())
        return State::Failed;
    if (m_encode->userStopped)
        return State::Stopped;
    if (m_encode->running)
        return State::Running;
    return m_encode->result == 1 ? State::Written : State::Stopped;
}

QString KFExportSuccessController::Run::path() const { return cleanPath(m_encode->filePath); }

QString KFExportSuccessController::Run::fileName() const { return QFileInfo(m_encode->filePath).fileName(); }

QString KFExportSuccessController::Run::failure() const { return m_encode->failure; }

bool KFExportSuccessController::isRunning() const
{
    return m_encode && m_encode->running && !m_encode->userStopped && !m_failed;
}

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
    , clockSource(steadyMs)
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
    quitQuestionLabel = pageText(quitBgView, 14, 220);
    quitQuestionLabel->setText(kAbandonQuestion);
    quitQuestionLabel->setAlignment(Qt::AlignCenter);
    quitQuestionLabel->setWordWrap(true);
    quitQuestionLabel->setGeometry(10, 5, quitBgView->width() - 20, 60);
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
        if (m_missingItems.isEmpty()) {
            exportAlertTextField->setText(hasVideo ? QStringLiteral("导出视频成功") : QStringLiteral("导出音频成功"));
            comboBoxTextField->hide();
        } else {
            // Written as the user agreed, but not whole: never the plain success.
            exportAlertTextField->setText(QStringLiteral("已导出，但缺少 %1 项素材").arg(m_missingItems.size()));
            comboBoxTextField->setText(comboBoxTextField->fontMetrics().elidedText(
                QStringLiteral("缺少：%1").arg(m_missingItems.join(QStringLiteral("、"))), Qt::ElideRight,
                comboBoxTextField->width()));
            QStringList lines;
            for (int i = 0; i < m_missingItems.size(); ++i)
                lines << m_missingItems.at(i) + QStringLiteral("  ") + QDir::toNativeSeparators(m_missingPaths.value(i));
            comboBoxTextField->setToolTip(lines.join(QLatin1Char('\n')));
            comboBoxTextField->show();
        }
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

bool KFExportSuccessController::saveVideo()
{
    const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    // What a save of the project would write, read back as its file would be read: the
    // file made here is the one the render command makes of the saved project, whatever
    // the live items hold beyond their records.
    const KFExportRender::Project project = KFExportRender::readText(KFExportRender::saveText(materialViewDic));
    if (!project.ok()) {
        fail(project.failure);
        return true;
    }
    KFExportRender::Composition built = KFExportRender::build(project.items, m, hasVideo);
    hVirualEncoder = built.handle;
    if (!hVirualEncoder) {
        fail(built.failure);
        return true;
    }
    KFExportRender::nameAsLive(&built.unavailable, project, materialViewDic);
    nameMissingItems(built.unavailable, &m_missingItems, &m_missingPaths);
    if (!m_missingItems.isEmpty()
        && !missingItemsQuestion()(vc ? vc->window() : window(), m_missingItems, m_missingPaths)) {
        rdVEVirtualVideoDestory(hVirualEncoder);
        hVirualEncoder = nullptr;
        return false;
    }
    // What exports and archives killed midway left goes, wherever they ran; this
    // export's folder is noted before its temporary file is there to be left.
    WorkPlaces::sweep();
    WorkPlaces::note(QFileInfo(filePath).absolutePath());
    KFExportRender::setOutput(hVirualEncoder, filePath, m, hasVideo, hasAudio);
    timmerActionCount = 0;
    m_timer.start();
    countTime();
    if (const int init = rdVEEditMediaInit(hVirualEncoder); init != RDVE_OK) {
        rdVEVirtualVideoDestory(hVirualEncoder);
        hVirualEncoder = nullptr;
        fail(reasonText(init));
        return true;
    }

    m_encode = std::make_shared<Encode>();
    m_encode->handle = hVirualEncoder;
    m_encode->filePath = filePath;
    m_encode->fileName = fileName;
    m_encode->page = this;
    m_encode->running = true;
    std::shared_ptr<Encode> encode = m_encode;
    auto& running = runningEncodes();
    running.erase(std::remove_if(running.begin(), running.end(), [](const auto& w) { return w.expired(); }),
                  running.end());
    running.push_back(encode);
    VE_COMPOSITION handle = hVirualEncoder;
    dispatch::longAsync([encode, handle] {
        const int result = rdVEEditMedia(handle);
        QMetaObject::invokeMethod(qApp, [encode, result] { Encode::finish(encode, result); }, Qt::QueuedConnection);
    });
    return true;
}

void KFExportSuccessController::countTime()
{
    if (m_failed)
        return;
    ++timmerActionCount;
    const qint64 now = clockSource();
    progrossVal = (m_encode && m_encode->ended) ? m_encode->finalProgress : progressSource(hVirualEncoder);
    if (!std::isfinite(progrossVal) || progrossVal < 0)
        progrossVal = 0;
    if (progrossVal >= 100 && m_encode && !m_encode->ended) {
        // The engine is at its end before its answer is back here: the page finishes once
        // the encode has ended and its result is known, so that the finished page never
        // stands over an export still counted as running (whose window's close would ask
        // whether to stop it).
        progrossVal = 99.99;
    } else if (progrossVal >= 100) {
        progrossVal = 100;
        stopTimer();
    }
    exportProgressValLabel->setStringValue(QString::asprintf("%.2f%%", progrossVal));
    exportProgress->setValue(int(progrossVal));
    reloadExportData();
    if (progrossVal == 100) {
        // Finished under the question: nothing is left to abandon. The question stays,
        // saying so, until it is answered, because the finished page's 播放 lies where its
        // 确定 is and a click meant to abandon would open the file instead.
        if (quitBgView->isVisible())
            quitQuestionLabel->setText(kFinishedUnderQuestion);
        m_remainingSeconds = -1;
        return;
    }

    // The first frames may take as long as they take (a long first frame, a cold disk, a
    // queue of other exports); once the progress has moved, standing still for a long
    // time means the encode is stuck.
    m_remaining.add(now, progrossVal);
    if (progrossVal != m_lastProgress) {
        m_lastProgress = progrossVal;
        m_lastChangeMs = now;
    } else if (m_remaining.moving() && now - m_lastChangeMs >= kStallMs && !(m_encode && m_encode->userStopped)) {
        fail(QStringLiteral("导出停滞：超过 %1 分钟没有进展").arg(kStallMs / 60000));
        return;
    }

    if (timmerActionCount < 3) {
        showRemaining(-1);
        return;
    }
    showRemaining(m_remaining.seconds());
}

void KFExportSuccessController::showRemaining(double seconds)
{
    m_remainingSeconds = seconds;
    remainingTimeTextField->setVisible(seconds >= 0);
    if (seconds >= 0) {
        const auto us = int64_t(std::min(seconds, 1e9) * 1000000.0);
        remainingTimeTextField->setText(QStringLiteral("预估剩余时间：%1").arg(KFTime::formatTime(us)));
    }
}

void KFExportSuccessController::stopTimer()
{
    m_timer.stop();
}

void KFExportSuccessController::fail(const QString& why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_failureText = why;
    stopTimer();
    if (m_encode && m_encode->running && !m_encode->userStopped) {
        // A stalled encode: stopped here, its temporary file goes with it.
        m_encode->userStopped = true;
        m_encode->failure = why;
        rdVEEditStop(m_encode->handle);
        rdVEClearScenes(m_encode->handle);
    }
    m_remainingSeconds = -1;
    if (m_encode && m_encode->background) // the page is out of sight
        backgroundFailureNotice()(QStringLiteral("“%1”导出失败：%2").arg(fileName, why));
    if (!exportAlertTextField)
        return;
    // The whole reason is shown: a long one (a file's path) wraps, and the page
    // grows below it; the tip has it too.
    const QString text = QStringLiteral("导出失败：%1").arg(why);
    showWholeAlert(text);
    // The engine writes the output path only on success: a file there now is the earlier one.
    comboBoxTextField->setText(QFileInfo::exists(filePath) ? QStringLiteral("原有的“%1”没有改动。").arg(fileName)
                                               : QStringLiteral("没有留下不完整的文件。"));
    comboBoxTextField->show();
    remainingTimeTextField->hide();
    quitBgView->hide();
    playButton->hide();
    openFileButton->hide();
    playButton->setTitle(QStringLiteral("播放"));
    openFileButton->setTitle(QStringLiteral("打开文件夹"));
    cancelButton->setTitle(QStringLiteral("关闭"));
    cancelButton->show();
    isCancelStatus = false;
}

void KFExportSuccessController::showWholeAlert(const QString& text)
{
    QLabel* alert = exportAlertTextField;
    alert->setToolTip(text);
    // A path has no spaces: it may break after each of its separators (a
    // zero-width space there) instead of running past the edge.
    QString shown = text;
    static const QRegularExpression separators(QStringLiteral("([/\\\\_.])"));
    shown.replace(separators, QStringLiteral("\\1\u200B"));
    alert->setWordWrap(true);
    alert->setText(shown);
    const QRect at = alert->geometry();
    const int needed = alert->heightForWidth(at.width());
    if (needed <= at.height())
        return;
    const int grow = needed - at.height();
    alert->setGeometry(at.x(), at.y(), at.width(), needed);
    // What lies below the text moves down with it.
    for (QWidget* below : std::initializer_list<QWidget*>{remainingTimeTextField, playButton, openFileButton, cancelButton})
        below->move(below->x(), below->y() + grow);
    setFixedSize(width(), height() + grow);
}

void KFExportSuccessController::encodeEnded(int result, const QString& source)
{
    if (result != 1 && !m_encode->userStopped) {
        m_failedSource = source;
        fail(reasonText(result, source));
    }
    else if (result == 1 && m_timer.isActive())
        countTime(); // show the finished page without waiting for the next tick
}

void KFExportSuccessController::stopEncode()
{
    stopTimer();
    if (m_encode && m_encode->running && !m_encode->userStopped) {
        m_encode->userStopped = true;
        // Synchronous: once it returns the engine has closed and removed its temporary file.
        if (rdVEEditStop(m_encode->handle) == 1)
            hVirualEncoder = nullptr;
    }
}

void KFExportSuccessController::continueInBackground()
{
    if (m_encode)
        m_encode->background = true;
}

// ---- buttons -------------------------------------------------------------------------------

void KFExportSuccessController::cancelButtonClicked()
{
    if (quitQuestionLabel)
        quitQuestionLabel->setText(kAbandonQuestion);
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

void KFExportSuccessController::closeQuestionPanel()
{
    quitBgView->hide();
    openFileButton->setTitle(QStringLiteral("打开文件夹"));
    playButton->setTitle(QStringLiteral("播放"));
    const bool done = progrossVal >= 100;
    openFileButton->setVisible(done);
    playButton->setVisible(done);
    cancelButton->setVisible(!done);
    isCancelStatus = !done;
}

void KFExportSuccessController::openFileButtonClicked()
{
    if (openFileButton->title() != QStringLiteral("打开文件夹")) {
        closeQuestionPanel();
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
    // The question's "确定": the export is abandoned. Only the engine's temporary file
    // goes; a file that was at the output path before stays as it was. An export that
    // ended under the question is whole and kept: its finished page shows.
    if (progrossVal >= 100) {
        closeQuestionPanel();
        return;
    }
    stopEncode();
    emit closeRequested();
}

void KFExportSuccessController::stopRunningEncodes()
{
    // The engine's stop returns once the file is closed and its temporary file removed.
    for (const auto& weak : runningEncodes()) {
        if (auto e = std::static_pointer_cast<Encode>(weak.lock()); e && e->running && !e->userStopped) {
            e->userStopped = true;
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
    // The title bar's close and Escape both end here. While the encode runs the user
    // hears that it goes on out of sight, or stops it; then the dialog behind rereads
    // its folder and proposes the next name.
    if (!m_closingFromPage && isVisible()) {
        if (m_content->isRunning()) {
            const auto choice = closeQuestion()(this, m_content->fileName);
            // The encode may end while the question is open: a stop could no longer keep
            // its promise of no file, and going on out of sight would hide a failure. The
            // window stays on the page that tells how it ended.
            if (!m_content->isRunning() && choice != KFExportSuccessController::CloseChoice::Back
                && (choice == KFExportSuccessController::CloseChoice::Stop || m_content->failed()))
                return;
            switch (choice) {
            case KFExportSuccessController::CloseChoice::Back:
                return;
            case KFExportSuccessController::CloseChoice::Stop:
                m_content->stopEncode();
                break;
            case KFExportSuccessController::CloseChoice::Continue:
                m_content->continueInBackground();
                break;
            }
        }
        if (refreshBlock)
            refreshBlock();
    }
    QDialog::done(result);
}
