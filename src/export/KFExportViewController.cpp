/*
 * Runs the export dialog, from opening it on a timeline to starting the render. openForTimeline
 * hands over the rows, the length and the sound flag, then viewDidLoad selects the first tab,
 * whose reported format fills the shared KFExportParameterData model, the default name and the
 * size estimate. Quality clicks and the advanced settings change that same model, and each change
 * starts a new estimate that makes the older one void. The export button checks name, folder and
 * target in turn, and only then creates the run window. The questions and messages go through
 * replaceable functions held in statics, so a replacement holds for all dialogs in the process.
 */
#include "KFExportViewController.h"
#include "SystemFolders.h"

#include "KFExportSample.h"

#include "EMBookmark.h"
#include "KFButton.h"
#include "KFExportImages.h"
#include "KFExportRender.h"
#include "KFExportSuccessController.h"
#include "KFExportTabView.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTime.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "KFSettingViewController.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

#include <sys/stat.h>

namespace {

// Read by outputFolder and the settings page's constructor, written by directoryFileButtonAction.
const QString kLastFolderKey = QStringLiteral("lastFileDirectoryPath");

QColor grey(int n) { return QColor(n, n, n); }

KFLabel* label(const QString& text, int px, Qt::Alignment align, int greyLevel, QWidget* parent)
{
    KFLabel* l = KFLabel::labelWithString(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    l->setFont(f);
    l->setAlignment(align);
    l->setTextColor(grey(greyLevel));
    return l;
}

KFButton* blueButton(const QString& title, const QColor& normal, QWidget* parent)
{
    auto* b = new KFButton(title, parent);
    QFont f = b->font();
    f.setPixelSize(14);
    b->setFont(f);
    // The background decides the text colour: the grey 68 button gets light grey text, one of
    // another colour gets white.
    for (auto set : {&KFButton::setNormalColor, &KFButton::setHoverColor, &KFButton::setHighlightColor})
        (b->*set)(normal == grey(68) ? grey(204) : QColor(255, 255, 255));
    b->setBackgroundNormalColor(normal);
    b->setBackgroundHoverColor(QColor(15, 127, 255));
    b->setBackgroundHighlightColor(QColor(0, 114, 255));
    for (auto set : {&KFButton::setCornerNormalRadius, &KFButton::setCornerHoverRadius,
                     &KFButton::setCornerHighlightRadius})
        (b->*set)(2);
    b->setTitle(title);
    return b;
}

// Returns a reference to a static, so setFolderChooser can assign through it. The chooser returns
// an empty string when the user cancels.
std::function<QString(QWidget*)>& folderChooser()
{
    static std::function<QString(QWidget*)> c = [](QWidget* parent) {
        return QFileDialog::getExistingDirectory(parent, QString(), KFExportContentView::outputFolder(),
                                                 QFileDialog::ShowDirsOnly);
    };
    return c;
}

bool askBeforeReplacing(QWidget* parent, const QString& path)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("导出"),
                    QStringLiteral("“%1”已存在，要替换它吗？").arg(QFileInfo(path).fileName()), QMessageBox::NoButton,
                    parent);
    QAbstractButton* replace = box.addButton(QStringLiteral("替换"), QMessageBox::DestructiveRole);
    QPushButton* back = box.addButton(QStringLiteral("返回"), QMessageBox::RejectRole);
    // Enter keeps the file: replacing takes a deliberate choice.
    box.setDefaultButton(back);
    // Escape or closing the box counts as 返回, so only a click on 替换 gives true.
    box.setEscapeButton(back);
    box.exec();
    return box.clickedButton() == replace;
}

std::function<bool(QWidget*, const QString&)>& replaceQuestion()
{
    static std::function<bool(QWidget*, const QString&)> ask = askBeforeReplacing;
    return ask;
}

std::function<void(QWidget*, const QString&)>& refusalMessage()
{
    static std::function<void(QWidget*, const QString&)> tell = [](QWidget* parent, const QString& text) {
        QMessageBox::warning(parent, QStringLiteral("导出"), text);
    };
    return tell;
}

// The macro only marks the text for translation. It is looked up at the moment of use with
// KFExportViewController's tr, whose context must stay the one named here.
const char* const kEmptyTimeline =
    QT_TRANSLATE_NOOP("KFExportViewController", "The timeline is empty: put clips, pictures or music on it before exporting.");

// Lists may be present but empty, or hold null entries; neither makes the timeline exportable.
bool hasItems(const KFProjectManager::MaterialDic& rows)
{
    for (const auto& list : rows) {
        for (const auto& item : list) {
            if (item)
                return true;
        }
    }
    return false;
}

// The default presenter blocks in exec until the run window closes, and
// showExportSuccessWindowController clears its progress flag as soon as the presenter returns.
std::function<void(KFExportSuccessWindowController*)>& runPresenter()
{
    static std::function<void(KFExportSuccessWindowController*)> p = [](KFExportSuccessWindowController* w) {
        w->exec();
    };
    return p;
}

} // namespace

// ---- settings page -------------------------------------------------------------------------

void KFExportContentView::setFolderChooser(std::function<QString(QWidget*)> chooser)
{
    folderChooser() = std::move(chooser);
}

QString KFExportContentView::outputFolder()
{
    // A folder of the system's own (one chosen by a slip, where the export was then
    // refused) is never where the next export starts: the folder chooser would start
    // there too, and hang reading what it lists.
    const QString saved = UserDefaults::standard().stringForKey(kLastFolderKey);
    if (!saved.isEmpty() && !isSystemFolder(saved))
        return saved;
    // The result is not checked for existence: a missing folder is made when the export starts.
    return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
}

KFExportContentView::KFExportContentView(QWidget* parent)
    : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, grey(27));
    setPalette(pal);
    setAutoFillBackground(true);
    for (const char* t : {"名称", "输出目录", "质量", "输出设置", "时长", "文件大小"})
        m_captions.append(label(QString::fromUtf8(t), 14, Qt::AlignRight, 153, this));
    nameField = label(QStringLiteral("名称"), 14, Qt::AlignLeft, 153, this);
    nameField->setEditable(true);
    nameField->setSelectable(true);
    nameField->setLayerBorderColor(grey(51));
    nameField->setLayerBorderWidth(1);
    m_directoryView = new QWidget(this);
    m_directoryView->setStyleSheet(QStringLiteral("border: 1px solid rgb(51,51,51);"));
    directoryField = label(outputFolder(), 14, Qt::AlignLeft, 153, m_directoryView);
    directoryFileButton = new KFButton(m_directoryView);
    const QImage folderImage = KFExportImages::imageNamed(QStringLiteral("btnSmallBrowser_On"));
    directoryFileButton->setNormalImage(folderImage);
    directoryFileButton->setHoverImage(folderImage);
    directoryFileButton->setHighlightImage(folderImage);
    directoryFileButton->setBackgroundNormalColor(Qt::transparent);
    qualityView = new KFExportQualityView(this);
    videoSizeLabel = label(QStringLiteral("1280 X 720"), 14, Qt::AlignLeft, 204, this);
    durationLabel = label(QString(), 14, Qt::AlignLeft, 204, this);
    fileSizeLabel = label(QStringLiteral("12.23 MB（预估）"), 14, Qt::AlignLeft, 204, this);
    sizeNoticeLabel = label(QString(), 12, Qt::AlignLeft, 153, this);
    sizeNoticeLabel->hide();
    advancedButton = blueButton(QStringLiteral("高级设置"), grey(68), this);
    const QString saved = UserDefaults::standard().stringForKey(kLastFolderKey);
    // The same test as in outputFolder: a remembered system folder is not opened for access here
    // either.
    if (!saved.isEmpty() && !isSystemFolder(saved)) {
        EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(saved);
        EMBookmark::defaultShareBookmark().saveOpenFileToBookmarkWithFilePath(saved);
    }
    connect(qualityView, &KFExportQualityView::qualityViewSelectedIndex, this,
            [this](KFExportQualityView*, int i) { emit exportContentSelectedIndex(this, i); });
    connect(directoryFileButton, &QPushButton::clicked, this, &KFExportContentView::directoryFileButtonAction);
    connect(advancedButton, &QPushButton::clicked, this, &KFExportContentView::advancedButtonAction);
}

void KFExportContentView::resizeEvent(QResizeEvent*)
{
    const int W = width();
    // Captions stand 55 pixels apart in the order they were made, and the fields below use the
    // same steps (quality is row 2, so y = 110). A new caption in the middle moves the rows after
    // it.
    for (int i = 0; i < m_captions.size(); ++i)
        m_captions[i]->setGeometry(0, i * 55, 75, 35);
    nameField->setGeometry(95, 0, W - 115, 35);
    m_directoryView->setGeometry(95, 55, W - 115, 35);
    directoryField->setGeometry(2, 0, m_directoryView->width() - 80, 35);
    directoryFileButton->setGeometry(m_directoryView->width() - 29, 5, 24, 24);
    qualityView->setGeometry(95, 110, W - 190, 35);
    videoSizeLabel->setGeometry(95, 165, W - 235, 35);
    // QRect::right() is one less than x plus width, so 21 leaves a gap of 20. At width 520 the
    // label ends at 379, and the button runs from 400 to 500, where the name field ends too.
    advancedButton->setGeometry(videoSizeLabel->geometry().right() + 21, 165, 100, 35);
    sizeNoticeLabel->setGeometry(95, 199, W - 115, 18);
    durationLabel->setGeometry(95, 220, W - 115, 35);
    fileSizeLabel->setGeometry(95, 275, W - 115, 35);
}

void KFExportContentView::setDuration(double seconds)
{
    duration = seconds;
    durationLabel->setStringValue(KFTime::getMMSSFromSS(seconds));
}

// The unit is chosen by the rounded figure, so that "1000.00 MB" is never shown: 999994 rounds to
// 99999 and reads 999.99 MB, while 999995 rounds to 100000 and reads 1.00 GB. Under 1000 the
// number has at least two digits (5 reads "05 KB"), and a negative size counts as zero.
void KFExportContentView::setFileSize(int64_t kb)
{
    // Kilobytes of 1000 bytes, megabytes of a million, as the rates count.
    QString text;
    if (kb < 1000)
        text = QString::asprintf("%.2lld KB", static_cast<long long>(std::max<int64_t>(0, kb)));
    else if (std::llround(double(kb) / 10) < 100000) // under 1000.00 MB as shown
        text = QString::asprintf("%.2f MB", double(kb) / 1000);
    else
        text = QString::asprintf("%.2f GB", double(kb) / 1000000);
    fileSizeLabel->setStringValue(text + QStringLiteral("（预估）"));
}

void KFExportContentView::setEstimating()
{
    fileSizeLabel->setStringValue(QStringLiteral("估算中…"));
}

// An empty text hides the line, which is how a change of format clears an old notice.
void KFExportContentView::setSizeNotice(const QString& text)
{
    sizeNoticeLabel->setStringValue(text);
    sizeNoticeLabel->setToolTip(text);
    sizeNoticeLabel->setVisible(!text.isEmpty());
}

// Collects the names that fileNameDefaultSetting must avoid. The folder comes from outputFolder(),
// so a new choice has to be saved before this is called.
void KFExportContentView::getFileArray()
{
    const QString folder = outputFolder();
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(folder);
    const QString types = QString::fromLatin1(KFImportFileTypes);
    fileArray.clear();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QStringList pieces = entry.fileName().split(QLatin1Char('.'));
        // The part after the last dot must be found somewhere in the list of types. The length
        // test matters because an empty text is contained in any string: "clip." would otherwise
        // pass.
        if (pieces.size() < 2 || pieces.last().size() < 2 || !types.contains(pieces.last(), Qt::CaseInsensitive))
            continue;
        fileArray.append(entry.fileName());
    }
}

// The order counts: the folder is saved before getFileArray reads it back, and the file list is
// fresh before directoryClickBlock renews the default name. A system folder is shown in the field
// but not remembered.
void KFExportContentView::directoryFileButtonAction()
{
    const QString chosen = folderChooser()(window());
    if (chosen.isEmpty())
        return;
    EMBookmark::defaultShareBookmark().saveOpenFileToBookmarkWithFilePath(chosen);
    if (!isSystemFolder(chosen))
        UserDefaults::standard().setString(kLastFolderKey, chosen);
    directoryField->setStringValue(chosen);
    getFileArray();
    if (directoryClickBlock)
        directoryClickBlock();
}

int KFExportContentView::qualityShown(int quality, const QString& bitRate)
{
    // A quality names a bit rate (a sound format's, a sound rate): a rate of the user's
    // own is none of them (it read "标准" after a custom rate), and a rate typed equal to
    // one of them is that one.
    const QStringList rates =
        KFSettingViewController::qualityBitRates(KFExportParameterData::shareParameterData().exportFormatString());
    if (rates.isEmpty())
        return -1;
    // The given quality is tried first, so it stays when two qualities share one rate; indexOf
    // alone would return the first of them. With quality 1 and a rate equal to the third entry the
    // result is 2, and with a rate not in the list it is -1, which leaves all the buttons
    // unchecked.
    return rates.value(quality) == bitRate ? quality : int(rates.indexOf(bitRate));
}

QString KFExportContentView::settingsText(const KFExportModel& m)
{
    if (m.hasVideo())
        return QStringLiteral("%1 x %2").arg(m.width).arg(m.height);
    if (m.hasAudio())
        return tr("%1 kbps, %2 Hz, %3 channels").arg(m.ab, m.ar, m.ac);
    return QStringLiteral(" ");
}

// The settings window lives on the stack and exec blocks, so the handler runs while both the
// window and this page exist.
void KFExportContentView::advancedButtonAction()
{
    KFSettingWindowController window(qualityView->selectedIndex(), hasVideo, hasAudio, this->window());
    connect(window.contentViewController(), &KFSettingViewController::doneButtonClicked, this,
            [this](KFSettingViewController* settings, KFExportModel& m, int quality) {
                videoSizeLabel->setStringValue(settingsText(m));
                setSizeNotice(settings->sizeNotice());
                // The model's figure for the film that updateEstimate stored last. It stands
                // unless settingsConfirmed starts a measurement that replaces it.
                setFileSize(m.estimatedKilobytes(film));
                // Setting the index is silent, so the rate just confirmed is not overwritten by
                // the quality's own rate.
                qualityView->setSelectedIndex(qualityShown(quality, m.hasVideo() ? m.b : m.ab));
                if (settingsConfirmed)
                    settingsConfirmed();
            });
    window.exec();
}

// ---- dialog --------------------------------------------------------------------------------

void KFExportViewController::setReplaceQuestion(std::function<bool(QWidget*, const QString&)> ask)
{
    // An empty function brings back the built-in question.
    replaceQuestion() = ask ? std::move(ask) : askBeforeReplacing;
}

void KFExportViewController::setRefusalMessage(std::function<void(QWidget*, const QString&)> tell)
{
    // The function must not be empty: refusals call it without a test, and an empty std::function
    // throws when called. The same holds for the run presenter and the folder chooser.
    refusalMessage() = std::move(tell);
}

void KFExportViewController::setRunPresenter(std::function<void(KFExportSuccessWindowController*)> present)
{
    runPresenter() = std::move(present);
}

KFExportViewController::KFExportViewController(QWidget* parent)
    : QWidget(parent)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, grey(27));
    setPalette(pal);
    setAutoFillBackground(true);
    // The geometry below is computed once from this size, so the size must be set first. Tabs and
    // settings are measured from the bottom edge and both start at y = 65 (500 - 30 - 405 and 500
    // - 125 - 310); the settings and the export button both end at x = 920.
    setFixedSize(960, 500);
    m_titleLabel = label(QStringLiteral("导出"), 14, Qt::AlignHCenter, 255, this);
    m_titleLabel->setDrawsBackground(true);
    m_titleLabel->setBackgroundColor(grey(83));
    m_titleLabel->setGeometry(0, 0, width(), 35);
    m_tabView = new KFExportTabView(this);
    m_tabView->setGeometry(30, height() - 30 - 405, 320, 405);
    m_contentView = new KFExportContentView(this);
    m_contentView->settingsConfirmed = [this] { updateEstimate(); };
    m_contentView->setGeometry(400, height() - 125 - 310, width() - 440, 310);
    m_exportButton = blueButton(QStringLiteral("导出"), QColor(38, 135, 255), this);
    m_exportButton->setGeometry(width() - 160, height() - 30 - 35, 120, 35);
    connect(m_tabView, &KFExportTabView::exportTabViewSelectedFormat, this,
            [this](KFExportTabView*, KFExportFormat f) { exportTabViewSelectedFormat(f); });
    connect(m_contentView, &KFExportContentView::exportContentSelectedIndex, this,
            [this](KFExportContentView*, int i) { exportContentSelectedIndex(i); });
    connect(m_exportButton, &QPushButton::clicked, this, &KFExportViewController::exportButtonAction);
    m_contentView->directoryClickBlock = [self = QPointer<KFExportViewController>(this)] {
        if (self)
            self->renewDefaultName();
    };
}

KFExportViewController::~KFExportViewController()
{
    // Ends a measurement still running for this dialog; its callback also tests a QPointer, so a
    // late answer touches nothing.
    stopEstimate();
}

void KFExportViewController::setIsContainsAudio(bool on)
{
    m_isContainsAudio = on;
    m_tabView->setIsContainsAudio(on);
}

// Call this after the rows, the duration and the sound flag are set. Selecting the tab reports a
// format at once, and the estimate made from that report reads all three.
void KFExportViewController::viewDidLoad()
{
    m_tabView->setSelectedIndex(0);
    m_contentView->qualityView->setSelectedIndex(1);
}

void KFExportViewController::updateEstimate()
{
    const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    // Stored on the settings page because its advanced settings handler needs the same film for
    // its own figure.
    m_contentView->film = KFExportContent::of(m_rows, m_duration, m_isContainsAudio);
    stopEstimate();
    // Each measurement carries its own number. If one started as run 4, stopEstimate raises the
    // counter to 5 and this line to 6, so an answer that still arrives with 4 is dropped.
    const int run = ++m_estimateRun;
    // Settings that cannot be measured, no rows, or a length that is not above zero (NaN included)
    // get the model's figure at once.
    if (!KFExportSample::measures(m) || m_rows.isEmpty() || !(m_duration > 0)) {
        m_contentView->setFileSize(m.estimatedKilobytes(m_contentView->film));
        return;
    }
    // A picture's size is measured on short spans of the film: one figure, once measured
    // (a model's figure shown meanwhile was replaced by another a moment later).
    m_contentView->setEstimating();
    const double seconds = m_duration;
    // A copy, because the shared model may change before the answer comes. The sound part is
    // worked out now for the same reason; only the picture is measured.
    const KFExportModel settings = m;
    const int64_t sound = m.estimatedSoundKilobytes(m_contentView->film);
    QPointer<KFExportViewController> self(this);
    m_stopEstimate = KFExportSample::measureLater(m_rows, seconds, settings, m_videoFormatVal, this,
                                 [self, run, seconds, settings, sound](const KFExportSample::SampleCost& cost) {
                                     if (!self || run != self->m_estimateRun)
                                         return;
                                     // Not measured (a span could not be encoded): the model's figure.
                                     self->m_contentView->setFileSize(
                                         cost.ok ? KFExportSample::pictureKilobytes(cost, seconds, settings) + sound
                                                 : settings.estimatedKilobytes(self->m_contentView->film));
                                     self->m_measuredEstimates++;
                                 });
}

void KFExportViewController::stopEstimate()
{
    ++m_estimateRun; // a stopped measurement's answer is not shown
    // The member is emptied before the function runs, so a second call finds nothing to stop and
    // only raises the counter.
    if (m_stopEstimate)
        std::exchange(m_stopEstimate, nullptr)();
}

// Handles a format reported by the tabs. The shared model is loaded first because the rates, the
// name and the estimate depend on it, and the bit rate is set before the settings text and the
// estimate are made from it.
void KFExportViewController::exportTabViewSelectedFormat(KFExportFormat format)
{
    KFExportParameterData& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(format);
    // A reference to the shared model, not a copy: the rate written to data.exportModel.b below is
    // seen through m.
    const KFExportModel& m = data.exportModel;
    m_videoFormatVal = KFExportFormatEnum::stringFromFormat(format);
    m_currentBitRateArray = KFSettingViewController::qualityBitRates(m_videoFormatVal);
    // The list is read before the name is renewed, since the default name must avoid the files
    // found here.
    m_contentView->getFileArray();
    renewDefaultName();
    // A picture format starts at its standard rate; a sound format keeps the rate its
    // settings start with, and the quality that names it is shown.
    if (m.hasVideo() && m_currentBitRateArray.size() >= 2)
        data.exportModel.b = m_currentBitRateArray.at(1);
    m_contentView->qualityView->setSelectedIndex(KFExportContentView::qualityShown(1, m.hasVideo() ? m.b : m.ab));
    m_hasVideo = m.hasVideo();
    m_contentView->hasVideo = m_hasVideo;
    m_contentView->videoSizeLabel->setStringValue(KFExportContentView::settingsText(m));
    m_contentView->setSizeNotice(QString());
    m_contentView->setDuration(m_duration);
    updateEstimate();
    m_hasAudio = m.hasAudio();
    m_contentView->hasAudio = m_hasAudio;
}

// Writes the chosen quality's rate into the shared model, as picture rate or as sound rate
// depending on the format. A format with no list of rates ignores the click.
void KFExportViewController::exportContentSelectedIndex(int index)
{
    if (index < 0 || index >= m_currentBitRateArray.size())
        return;
    KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    (m.hasVideo() ? m.b : m.ab) = m_currentBitRateArray.at(index);
    m_contentView->videoSizeLabel->setStringValue(KFExportContentView::settingsText(m));
    updateEstimate();
}

void KFExportViewController::fileNameDefaultSetting()
{
    const bool audio = m_videoFormatVal == QLatin1String("mp3") || m_videoFormatVal == QLatin1String("aac");
    const char* form = audio ? "MyAudio_%1" : "MyVideo_%1";
    // Names that running exports will write count as taken: their files are not
    // in the folder until they are complete.
    QStringList names = m_contentView->fileArray;
    // Made absolute and cleaned because it is compared as text with the folder of each running
    // output.
    const QString folder = QDir::cleanPath(QFileInfo(KFExportContentView::outputFolder()).absoluteFilePath());
    for (const QString& path : KFExportSuccessController::runningOutputs()) {
        if (QFileInfo(path).absolutePath() == folder)
            names.append(QFileInfo(path).fileName());
    }
    QStringList taken;
    for (const QString& name : std::as_const(names)) {
        // A rough filter that only shortens the list; the tests below compare whole file names.
        if (name.contains(m_videoFormatVal))
            taken.append(name);
    }
    // A saved project gives its own name, with a number only when that file exists.
    const QString project = QFileInfo(KFProjectManager::sharedManager().projectFile()).completeBaseName();
    if (!project.isEmpty()) {
        if (!taken.contains(project + QLatin1Char('.') + m_videoFormatVal)) {
            m_defaultName = project;
            m_contentView->nameField->setStringValue(project);
            return;
        }
        form = nullptr;
    }
    const QString pattern = form ? QString::fromLatin1(form) : project + QStringLiteral("_%1");
    int n = 1;
    // One more number is tried than there are names taken, so at least one is free and the loop
    // ends by break. With MyVideo_1.mp4 and MyVideo_3.mp4 present the result is MyVideo_2; with
    // the project name "trip" taken it is trip_1.
    for (n = 1; n <= taken.size() + 1; ++n) {
        if (!taken.contains(pattern.arg(n) + QLatin1Char('.') + m_videoFormatVal))
            break;
    }
    m_defaultName = pattern.arg(n);
    m_contentView->nameField->setStringValue(m_defaultName);
}

// Replaces the name only while the field still holds the last default, so a name the user typed
// survives a change of format or folder.
void KFExportViewController::renewDefaultName()
{
    if (m_defaultName.isNull() || m_contentView->nameField->stringValue() == m_defaultName)
        fileNameDefaultSetting();
}

// Tells whether the export would write over a file the timeline reads. Both the item's own file
// and its media's reversePath count.
bool KFExportViewController::isTimelineMedia(const QString& path) const
{
    for (const auto& list : m_rows) {
        for (const auto& item : list) {
            if (!item)
                continue;
            for (const QString& p : QStringList{item->filePath(), item->media()->reversePath()}) {
                if (!p.isEmpty() && sameFile(p, path))
                    return true;
            }
        }
    }
    return false;
}

bool KFExportViewController::sameFile(const QString& a, const QString& b)
{
    // The text comparison comes first because it also works for paths that do not exist yet, where
    // stat fails.
    if (QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath())
        return true;
    // One file has many spellings: a linked folder, a link to the file, a second hard
    // link. What is the same file on the disk is the device and the inode.
    struct stat sa {}, sb {};
    // The usual result for a new export: the target is not on the disk, so it cannot be a source
    // under another name.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}


// Goes from cheap to costly: a sound item settles it, then the item's own flag, and only then is
// the file opened. Other kinds of items are passed over.
bool KFExportViewController::timelineHasSound() const
{
    QSet<QString> probed;
    for (const auto& list : m_rows) {
        for (const auto& item : list) {
            if (!item)
                continue;
            const uint64_t k = item->materialType();
            if (k == KFMaterialTypeAudio)
                return true;
            if (k != KFMaterialTypeVideo && k != KFMaterialTypePIPVideo)
                continue;
            if (item->hasAudioTrack())
                return true;
            // Items made before their file was read for its streams say nothing: the file
            // is asked, once per file.
            const QString file = item->filePath();
            if (file.isEmpty() || probed.contains(file))
                continue;
            // Noted before the probe, so a file that cannot be read is not tried again for each
            // clip cut from it.
            probed.insert(file);
            int64_t duration = 0;
            VE_AUDIO_INFO audio{};
            VE_VIDEO_INFO video{};
            const QByteArray path = QFile::encodeName(file);
            // A file whose streams cannot be read counts as silent.
            if (rdVEGetMediaInfoLite(path.constData(), &duration, &audio, &video) == RDVE_OK && audio.channels > 0)
                return true;
        }
    }
    return false;
}

void KFExportViewController::exportButtonAction()
{
    m_isShowingProgress = false;
    showExportSuccessWindowController();
}

// Each check either refuses and returns or lets the next one run, and before the run starts the
// only thing made on the disk is a missing target folder. The progress flag keeps a second run
// from starting while one is shown.
void KFExportViewController::showExportSuccessWindowController()
{
    if (m_isShowingProgress)
        return;
    const QString folder = m_contentView->directoryField->stringValue();
    QString name = m_contentView->nameField->stringValue();
    if (!hasItems(m_rows)) {
        refusalMessage()(window(), tr(kEmptyTimeline));
        return;
    }
    if (folder.isEmpty())
        return;
    if (m_videoFormatVal.isEmpty())
        m_videoFormatVal = QStringLiteral("mp4");
    // The extension is the format's: typed with the name, it is not written twice.
    const QString extension = QLatin1Char('.') + m_videoFormatVal;
    // The test ignores case and the field is corrected too: "Film.MP4" becomes "Film" and is
    // written as "Film.mp4". A name of ".mp4" alone becomes empty and is refused just below.
    if (name.endsWith(extension, Qt::CaseInsensitive)) {
        name.chop(extension.size());
        m_contentView->nameField->setStringValue(name);
    }
    if (name.trimmed().isEmpty()) {
        refusalMessage()(window(), tr("Type a name for the exported file."));
        return;
    }
    // Text without a slash is no folder path: the chooser opens, and the user has to press export
    // again.
    if (!folder.contains(QLatin1Char('/'))) {
        m_contentView->directoryFileButtonAction();
        return;
    }
    // The name is a plain file name in the folder shown, never a way out of it.
    // A name of dots alone is refused as "." and ".." are: "....mp4" would be a
    // hidden file that file managers do not show.
    const bool onlyDots = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.'); });
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || onlyDots || name.contains(QChar(0))) {
        refusalMessage()(window(), QStringLiteral("文件名“%1”不能使用，请换一个名称。").arg(name));
        return;
    }
    // A folder whose name is no UTF-8 text cannot be reached by its name here: mkpath
    // would make another folder beside it.
    if (const QString undecodable = KFFileManager::undecodableNamePart(folder); !undecodable.isEmpty()) {
        refusalMessage()(window(), QStringLiteral("文件夹名称“%1”不是有效的 UTF-8 文本，无法使用，请重命名或选择其他文件夹。")
                                       .arg(undecodable));
        return;
    }
    // A folder that is not there (the videos folder of a new account was never made, a
    // remembered one was removed) is made; one that cannot be made or written is named
    // here, instead of a run that fails without saying why.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        refusalMessage()(window(), QStringLiteral("无法创建文件夹“%1”，请选择其他文件夹。").arg(folder));
        return;
    }
    if (!QFileInfo(folder).isWritable()) {
        refusalMessage()(window(), QStringLiteral("文件夹“%1”不可写入，请选择其他文件夹。").arg(folder));
        return;
    }
    const QString fileName = name + extension;
    const QString filePath = folder + QLatin1Char('/') + fileName;
    // Tested before the question about replacing, since an existing folder would otherwise be
    // offered as a file to replace.
    if (QFileInfo(filePath).isDir()) {
        refusalMessage()(window(), tr("There is a folder named \"%1\" here: choose another name.").arg(fileName));
        return;
    }
    // Concerns sound formats only. It may have to open media files, so it comes after the tests on
    // name and folder.
    if (!m_hasVideo && m_hasAudio && !timelineHasSound()) {
        refusalMessage()(window(), tr("The timeline has no sound: there is nothing to export as audio."));
        return;
    }
    if (isTimelineMedia(filePath)) {
        refusalMessage()(window(), QStringLiteral("“%1”是时间线上正在使用的素材，不能作为导出文件。").arg(fileName));
        return;
    }
    // Must be asked by path: a running export's file is not in the folder yet, so the exists test
    // below would miss it.
    if (KFExportSuccessController::isWriting(filePath)) {
        refusalMessage()(window(), QStringLiteral("“%1”正在导出中，请等它完成，或换一个名称。").arg(fileName));
        return;
    }
    // The last test, so the user is not asked to replace a file and then refused for another
    // reason.
    if (QFileInfo::exists(filePath) && !replaceQuestion()(window(), filePath))
        return;
    m_isShowingProgress = true;

    // The run window may outlive this dialog's interest, hence the QPointer. Unlike
    // renewDefaultName it sets the name in any case: once MyVideo_1.mp4 is in the folder, the
    // field moves on to MyVideo_2.
    auto refresh = [self = QPointer<KFExportViewController>(this)] {
        if (!self)
            return;
        self->m_contentView->getFileArray();
        self->fileNameDefaultSetting();
    };
    // The export takes the cores the estimate's encodes would.
    stopEstimate();
    // Assigning a new window destroys the one kept from the previous run.
    m_runWindow = std::make_unique<KFExportSuccessWindowController>(window());
    m_runWindow->refreshBlock = refresh;
    KFExportSuccessController* run = m_runWindow->content();
    // The run takes its input from these fields, so they are filled before initExportView and
    // saveVideo are called.
    run->materialViewDic = m_rows;
    run->hasVideo = m_hasVideo;
    run->hasAudio = m_hasAudio;
    run->vc = this;
    run->fileName = fileName;
    run->filePath = filePath;
    run->directoryPath = folder;
    run->refreshBlock = refresh;
    run->initExportView();
    if (!run->saveVideo()) {
        // The user would not export without the items that cannot be read.
        m_runWindow.reset();
        m_isShowingProgress = false;
        return;
    }
    // Emitted before the presenter, which by default returns only when the run window is closed.
    emit runStarted(m_runWindow.get());
    runPresenter()(m_runWindow.get());
    m_isShowingProgress = false;
}

// ---- window ----------------------------------------------------------------------------------

KFExportWindowController::KFExportWindowController(QWidget* parent)
    : QDialog(parent)
    , m_content(new KFExportViewController(this))
{
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("导出"));
    auto* layout = new QVBoxLayout(this);
    // Without margins the window closes tightly around the page, which has a fixed size.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

void KFExportWindowController::openForTimeline(QWidget* parent, const KFProjectManager::MaterialDic& rows)
{
    // Nothing to export: said at once, rather than a dialog whose 导出 can only refuse.
    if (!hasItems(rows)) {
        refusalMessage()(parent, KFExportViewController::tr(kEmptyTimeline));
        return;
    }
    // A video item counts as sound without a look into its file. This only decides whether the
    // audio tab is offered; timelineHasSound makes the exact test when a sound format is exported.
    bool sound = false;
    for (const auto& list : rows) {
        for (const auto& item : list) {
            if (!item)
                continue;
            const uint64_t k = item->materialType();
            sound = sound || k == KFMaterialTypeVideo || k == KFMaterialTypePIPVideo || k == KFMaterialTypeAudio;
        }
    }
    KFExportWindowController window(parent);
    window.content()->setMaterialViewDic(rows);
    // filmEnd is divided by a million to get seconds: 12500000 becomes 12.5.
    window.content()->setDuration(double(KFExportRender::filmEnd(rows)) / 1e6);
    window.content()->setIsContainsAudio(sound);
    // Comes after the three setters because it triggers the first estimate, and after
    // setIsContainsAudio so that the tabs are complete when the first one is selected.
    window.content()->viewDidLoad();
    window.exec();
}
