// The export dialog: pages by the timeline's sound, the format applied on
// opening, default names, the folder listing, the labels, the overwrite
// question and refused names, and real exports to all eight containers.
#include "../controls/WidgetEvents.h"
#include "ChineseMessages.h"
#include "FfprobeFacts.h"
#include "KFButton.h"
#include "Dispatch.h"
#include "EMBookmark.h"
#include "KFExportParameters.h"
#include "KFExportSample.h"
#include "KFExportSuccessController.h"
#include "KFExportTabView.h"
#include "KFExportViewController.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFSettingPanes.h"
#include "KFSettingPopUpMenu.h"
#include "KFSettingViewController.h"
#include "KFProjectManager.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "UserDefaults.h"
#include "VEMedia.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"
#include "KFTextCaptionBuilder.h"
#include <QProcess>

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString useFolder()
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("exports"));
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), dir);
    return dir;
}

void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

KFProjectManager::MaterialDic pictures()
{
    auto p = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 64, 36), 0, 0, 2);
    p->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return {{QStringLiteral("0"), {p}}};
}

// A clip moving from start to end, whose file's facts are not known: the estimate
// takes every rate as spent.
KFProjectManager::MaterialDic movingClip(double seconds)
{
    auto c = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(seconds, 64, 36), 0, 0, seconds);
    c->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return {{QStringLiteral("0"), {c}}};
}

struct Dialog {
    KFExportWindowController window;
    KFExportViewController* vc = window.content();
    Dialog(const KFProjectManager::MaterialDic& rows, double duration, bool sound)
    {
        KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
        vc->setMaterialViewDic(rows);
        vc->setDuration(duration);
        vc->setIsContainsAudio(sound);
        vc->viewDidLoad();
        window.show();
        QTest::qWaitForWindowExposed(&window);
    }
    QString name() const { return vc->contentView()->nameField->stringValue(); }
};

// The colour at (fx, fy) of the frame shown at `seconds`.
QColor frameColour(const QString& path, double seconds, double fx, double fy)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1",
                                       "-vf", "scale=64:36", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!p.waitForFinished(60000))
        return QColor();
    const QByteArray rgb = p.readAllStandardOutput();
    const int i = (int(fy * 36) * 64 + int(fx * 64)) * 3;
    if (rgb.size() < i + 3)
        return QColor();
    return QColor(uchar(rgb[i]), uchar(rgb[i + 1]), uchar(rgb[i + 2]));
}

} // namespace

TEST(ExportDialog, OpeningAppliesMp4AndThePagesFollowTheSound)
{
    useFolder();
    Dialog still(pictures(), 2, false);
    EXPECT_EQ(still.vc->tabView()->pageCount(), 1);
    Dialog moving(pictures(), 2, true);
    EXPECT_EQ(moving.vc->tabView()->pageCount(), 2);

    const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    EXPECT_EQ(moving.vc->videoFormatVal(), QStringLiteral("mp4"));
    EXPECT_EQ(moving.vc->contentView()->qualityView->selectedIndex(), 1);
    EXPECT_EQ(m.b, QStringLiteral("5000"));
    EXPECT_EQ(moving.name(), QStringLiteral("MyVideo_1"));
    EXPECT_EQ(moving.vc->contentView()->videoSizeLabel->stringValue(), QStringLiteral("1920 x 1080"));
    EXPECT_TRUE(moving.vc->hasVideo());
    EXPECT_TRUE(moving.vc->hasAudio());
}

// A saved project proposes its own name, numbered only when that file is there already.
TEST(ExportDialog, ASavedProjectProposesItsOwnName)
{
    const struct {
        QStringList files;
        KFExportFormat format;
        const char* name;
    } cases[] = {
        {{}, KFExportFormatMp4, "旅行"},
        {{"旅行.mp4"}, KFExportFormatMp4, "旅行_1"},
        {{"旅行.mp4", "旅行_1.mp4"}, KFExportFormatMp4, "旅行_2"},
        {{"旅行.mp4"}, KFExportFormatMp3, "旅行"},
    };
    KFProjectManager::sharedManager().setProjectFile(rwtest::makeTempDir(QStringLiteral("projects")) + QStringLiteral("/旅行.pve"));
    for (const auto& c : cases) {
        const QString dir = useFolder();
        for (const QString& f : c.files)
            touch(dir + QLatin1Char('/') + f);
        Dialog d(pictures(), 10, true);
        d.vc->exportTabViewSelectedFormat(c.format);
        EXPECT_EQ(d.name(), QString::fromUtf8(c.name)) << c.files.join(',').toStdString();
    }
    KFProjectManager::sharedManager().setProjectFile(QString());
}

// A system folder chosen by a slip (the export there is refused) is not where the next
// dialog, or its folder chooser, starts: a chooser listing /proc hung reading /proc/kmsg.
TEST(ExportDialog, ASystemFolderIsNeverTheNextOutputFolder)
{
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), QStringLiteral("/proc"));
    EXPECT_EQ(KFExportContentView::outputFolder(), videos);
    const QString dir = useFolder();
    EXPECT_EQ(KFExportContentView::outputFolder(), dir);
    Dialog d(pictures(), 2, true);
    KFExportContentView::setFolderChooser([](QWidget*) { return QStringLiteral("/sys"); });
    d.vc->contentView()->directoryFileButtonAction();
    KFExportContentView::setFolderChooser([](QWidget*) { return QString(); });
    EXPECT_EQ(d.vc->contentView()->directoryField->stringValue(), QStringLiteral("/sys")) << "the chosen folder is shown";
    EXPECT_EQ(KFExportContentView::outputFolder(), dir) << "and not kept for the next export";
}

TEST(ExportDialog, DefaultNamesFollowTheFolder)
{
    const struct {
        QStringList files;
        KFExportFormat format;
        const char* name;
    } cases[] = {
        {{"MyVideo_1.mp4", "MyVideo_2.mp4"}, KFExportFormatMp4, "MyVideo_3"},
        {{"MyVideo_2.mp4"}, KFExportFormatMp4, "MyVideo_1"},
        {{"MyVideo_1.mov"}, KFExportFormatMp4, "MyVideo_1"},
        {{"MyVideo_1.mov"}, KFExportFormatMov, "MyVideo_2"},
        {{}, KFExportFormatMp3, "MyAudio_1"},
        {{"MyAudio_1.mp3", "notes.txt"}, KFExportFormatMp3, "MyAudio_2"},
    };
    for (const auto& c : cases) {
        const QString dir = useFolder();
        for (const QString& f : c.files)
            touch(dir + QLatin1Char('/') + f);
        Dialog d(pictures(), 10, true);
        d.vc->exportTabViewSelectedFormat(c.format);
        EXPECT_EQ(d.name(), QString::fromLatin1(c.name)) << c.files.join(',').toStdString();
    }
    // mp3: the estimate counts the audio rate alone; a quality sets the sound's rate.
    useFolder();
    Dialog d(pictures(), 8, true);
    d.vc->exportTabViewSelectedFormat(KFExportFormatMp3);
    EXPECT_EQ(d.vc->contentView()->fileSizeLabel->stringValue(), QStringLiteral("128 KB（预估）")); // 8 × 128 / 8
    const QString before = KFExportParameterData::shareParameterData().exportModel.b;
    d.vc->exportContentSelectedIndex(0);
    EXPECT_EQ(KFExportParameterData::shareParameterData().exportModel.b, before);
    EXPECT_EQ(d.vc->contentView()->videoSizeLabel->stringValue(), QStringLiteral("320 kbps, 44100 Hz, 2 channels"));

    // The listing: media extensions of two characters or more, any case, substring of the list.
    const QString dir = useFolder();
    for (const char* f : {"clip.MP4", "x.pg", "clip.p", "noextension", "a.txt"})
        touch(dir + QLatin1Char('/') + QString::fromLatin1(f));
    QDir(dir).mkdir(QStringLiteral("folder.mp4"));
    d.vc->contentView()->getFileArray();
    QStringList listed = d.vc->contentView()->fileArray;
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"clip.MP4", "x.pg"}));
    // Listing a folder to name the next file opens none of them: no file of it gets a
    // bookmark (each one rewrote the settings, a folder of thousands at every look).
    EXPECT_FALSE(UserDefaults::standard().contains(EMBookmark::bookmarkKey(dir + QStringLiteral("/clip.MP4"))));
}

TEST(ExportDialog, LengthAndEstimateLabels)
{
    KFExportContentView page;
    const struct {
        int64_t kb;
        const char* text;
    } sizes[] = {{0, "00 KB（预估）"},         {5, "05 KB（预估）"},           {999, "999 KB（预估）"},
                 {1000, "1.00 MB（预估）"},    {28110, "28.11 MB（预估）"},    {999994, "999.99 MB（预估）"},
                 {999995, "1.00 GB（预估）"},  {1250000, "1.25 GB（预估）"}};
    for (const auto& c : sizes) {
        page.setFileSize(c.kb);
        EXPECT_EQ(page.fileSizeLabel->stringValue(), QString::fromUtf8(c.text)) << c.kb;
    }
    const struct {
        double seconds;
        const char* text;
    } lengths[] = {{0, "00:00:00.00"}, {3725.5, "01:02:05.50"}, {59.99, "00:00:59.99"},
                   // Lengths whose seconds are not exact in binary read as the length.
                   {36.8, "00:00:36.80"}, {29.72, "00:00:29.72"}};
    for (const auto& c : lengths) {
        page.setDuration(c.seconds);
        EXPECT_EQ(page.durationLabel->stringValue(), QString::fromLatin1(c.text)) << c.seconds;
    }

    // The folder button stores the folder, rereads it and renews the name.
    useFolder();
    const QString other = rwtest::makeTempDir(QStringLiteral("other"));
    touch(other + QStringLiteral("/MyVideo_1.mp4"));
    KFExportContentView::setFolderChooser([other](QWidget*) { return other; });
    Dialog d(pictures(), 2, false);
    EXPECT_EQ(d.name(), QStringLiteral("MyVideo_1"));
    wt::click(d.vc->contentView()->directoryFileButton);
    EXPECT_EQ(UserDefaults::standard().stringForKey(QStringLiteral("lastFileDirectoryPath")), other);
    EXPECT_EQ(d.vc->contentView()->directoryField->stringValue(), other);
    EXPECT_EQ(d.name(), QStringLiteral("MyVideo_2"));
    // A name the user typed stays through another folder and another format.
    KFLabel* name = d.vc->contentView()->nameField;
    wt::click(name, {5, 5});
    ASSERT_NE(name->currentEditor(), nullptr);
    QTest::keyClick(name->currentEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name->currentEditor(), QStringLiteral("Holiday"));
    QTest::keyClick(name->currentEditor(), Qt::Key_Return);
    ASSERT_EQ(d.name(), QStringLiteral("Holiday"));
    const QString third = rwtest::makeTempDir(QStringLiteral("third"));
    KFExportContentView::setFolderChooser([third](QWidget*) { return third; });
    wt::click(d.vc->contentView()->directoryFileButton);
    EXPECT_EQ(d.vc->contentView()->directoryField->stringValue(), third);
    EXPECT_EQ(d.name(), QStringLiteral("Holiday"));
    d.vc->exportTabViewSelectedFormat(KFExportFormatMov);
    EXPECT_EQ(d.name(), QStringLiteral("Holiday"));
    KFExportContentView::setFolderChooser([](QWidget*) { return QString(); });
}

TEST(ExportDialog, ExistingFilesAreNotReplacedUnaskedAndOddNamesAreRefused)
{
    const QString dir = useFolder();
    auto rows = pictures();
    Dialog d(rows, 2, false);
    int runs = 0;
    QObject::connect(d.vc, &KFExportViewController::runStarted, [&] { ++runs; });
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController*) {});
    QStringList asked, refused;
    KFExportViewController::setReplaceQuestion([&](QWidget*, const QString& p) {
        asked << p;
        return false; // back
    });
    KFExportViewController::setRefusalMessage([&](QWidget*, const QString& text) { refused << text; });

    touch(dir + QStringLiteral("/Keep.mp4"), "precious bytes");
    d.vc->contentView()->nameField->setStringValue(QStringLiteral("Keep"));
    wt::click(d.vc->exportButton());
    EXPECT_EQ(asked, QStringList{dir + QStringLiteral("/Keep.mp4")});
    EXPECT_EQ(runs, 0);
    QFile kept(dir + QStringLiteral("/Keep.mp4"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("precious bytes"));

    // A clip of the timeline itself, and names that are not plain file names.
    const QString source = rows.value(QStringLiteral("0")).first()->filePath();
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), QFileInfo(source).absolutePath());
    d.vc->contentView()->directoryField->setStringValue(QFileInfo(source).absolutePath());
    d.vc->exportTabViewSelectedFormat(KFExportFormatMp4);
    // A name of dots alone is refused as ".." is (it would be a hidden file).
    for (const QString& name : {QFileInfo(source).completeBaseName(), QStringLiteral("../up"), QStringLiteral("a/b"),
                                QStringLiteral(".."), QStringLiteral("..."), QStringLiteral("....")}) {
        if (QFileInfo(source).suffix() != QLatin1String("mp4") && name == QFileInfo(source).completeBaseName())
            continue; // the picture is not an mp4: covered by the picture case below
        d.vc->contentView()->nameField->setStringValue(name);
        wt::click(d.vc->exportButton());
    }
    EXPECT_EQ(refused.size(), 5);
    EXPECT_EQ(runs, 0);

    // The picture's own path as an export target (a "png" output is not offered, so
    // check the rule through a clip with an mp4 name).
    const QString clipDir = rwtest::makeTempDir(QStringLiteral("clipdir"));
    const QString clip = clipDir + QStringLiteral("/Source.mp4");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 160, 90), clip));
    auto video = rwtest::trackItem(KFMaterialTypeVideo, clip, 0, 0, 1);
    Dialog v({{QStringLiteral("0"), {video}}}, 1, true);
    QObject::connect(v.vc, &KFExportViewController::runStarted, [&] { ++runs; });
    v.vc->contentView()->directoryField->setStringValue(clipDir);
    v.vc->contentView()->nameField->setStringValue(QStringLiteral("Source"));
    refused.clear();
    wt::click(v.vc->exportButton());
    EXPECT_EQ(refused.size(), 1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(QFileInfo(clip).size() > 0, true);
    KFExportViewController::setReplaceQuestion([](QWidget*, const QString&) { return false; });
    KFExportViewController::setRefusalMessage([](QWidget*, const QString&) {});
}

// The advanced settings as the user goes through them: 高级设置, a bit rate from the
// pull-down, 确定. The quality that names the rate is shown, on the audio page by its
// sound rate, and a rate that is no quality's leaves none chosen; the 输出设置 row of a
// sound export tells the sound's settings, never a picture size.
TEST(ExportDialog, AdvancedSettingsOnBothPagesShowTheRateAndSettingsInEffect)
{
    useFolder();
    const struct {
        const char* what;
        bool audioPage;
        int pressedFirst;  // quality pressed before, -1 none
        const char* rate;
        int shown;
        const char* row;
        const char* estimate;
    } cases[] = {
        {"mp3 at 320", true, -1, "320", 0, "320 kbps, 44100 Hz, 2 channels", "320 KB（预估）"},
        {"mp3 at 192 after 高", true, 0, "192", 1, "192 kbps, 44100 Hz, 2 channels", "192 KB（预估）"},
        {"mp4 at 7000", false, -1, "7000", 0, "1920 x 1080", "估算中…"},  // measured anew
        {"mp4 at 8000", false, -1, "8000", -1, "1920 x 1080", "估算中…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog d(movingClip(8), 8, true);
        KFExportContentView* page = d.vc->contentView();
        if (c.audioPage) {
            wt::click(d.vc->tabView()->audioButton());
            ASSERT_EQ(d.vc->videoFormatVal(), QStringLiteral("mp3"));
            // A sound format starts at 128 kbps, the rate 一般 names.
            EXPECT_EQ(page->qualityView->selectedIndex(), 2);
            EXPECT_EQ(page->videoSizeLabel->stringValue(), QStringLiteral("128 kbps, 44100 Hz, 2 channels"));
        }
        if (c.pressedFirst >= 0)
            wt::click(page->qualityView->button(c.pressedFirst), QPoint(8, 10));

        bool answered = false;
        const auto dialogShown = wt::whenShown<KFSettingWindowController>(
            &QApplication::activeModalWidget, [&](KFSettingWindowController* window) {
            KFSettingViewController* settings = window->contentViewController();
            KFExportPullDownButton* rate =
                c.audioPage ? settings->audioView()->bitRateButton : settings->videoView()->bitRateButton;
            // The rate's menu opens on a click and runs its own loop; its entry is clicked there.
            const auto menuShown = wt::whenShown<QMenu>(&QApplication::activePopupWidget, [&](QMenu* menu) {
                for (QAction* a : menu->actions()) {
                    if (a->text() == QString::fromLatin1(c.rate))
                        wt::click(menu, menu->actionGeometry(a).center());
                }
                if (menu->isVisible())
                    menu->close();
            });
            wt::click(rate);
            EXPECT_EQ(rate->title(), QString::fromLatin1(c.rate));
            wt::click(settings->doneButton());
            answered = true;
        });
        wt::click(page->advancedButton);
        dialogShown->stop();
        ASSERT_TRUE(answered);

        EXPECT_EQ(page->qualityView->selectedIndex(), c.shown);
        for (int q = 0; q < 3; ++q)
            EXPECT_EQ(page->qualityView->button(q)->isChecked(), q == c.shown) << q;
        EXPECT_EQ(page->videoSizeLabel->stringValue(), QString::fromUtf8(c.row));
        EXPECT_EQ(page->fileSizeLabel->stringValue(), QString::fromUtf8(c.estimate));
    }
}

// A custom size the editor does not export: the dialog shows the size in effect and
// says why it is not the one typed, until another format starts afresh.
TEST(ExportDialog, ACorrectedCustomSizeIsShownAndSaidSo)
{
    const rwtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    useFolder();
    Dialog d(pictures(), 2, false);
    KFExportContentView* page = d.vc->contentView();
    EXPECT_FALSE(page->sizeNoticeLabel->isVisible());
    bool answered = false;
    const auto dialogShown = wt::whenShown<KFSettingWindowController>(
        &QApplication::activeModalWidget, [&](KFSettingWindowController* window) {
            KFSettingVideoView* v = window->contentViewController()->videoView();
            v->popUpMenu->items().last()->popUpMenuItemMouseDown(v->popUpMenu->items().last()); // "自定义"
            v->resolutionWCustomLabel->setStringValue(QStringLiteral("101"));
            v->resolutionHCustomLabel->setStringValue(QStringLiteral("57"));
            wt::click(window->contentViewController()->doneButton());
            answered = true;
        });
    wt::click(page->advancedButton);
    dialogShown->stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(page->videoSizeLabel->stringValue(), QStringLiteral("426 x 240"));
    EXPECT_EQ(KFExportParameterData::shareParameterData().exportModel.s(), QStringLiteral("426x240"));
    EXPECT_TRUE(page->sizeNoticeLabel->isVisible());
    // The reason is the editor's smallest side, not the encoder.
    EXPECT_EQ(page->sizeNoticeLabel->stringValue(),
              QStringLiteral("101 x 57 已改为 426 x 240：本软件导出的画面每边至少 240 像素"));
    d.vc->exportTabViewSelectedFormat(KFExportFormatMov);
    EXPECT_FALSE(page->sizeNoticeLabel->isVisible());
}

// The audio page's qualities as the user clicks them: each sets its own sound rate (高 320,
// 标准 192, 一般 128), and the 输出设置 row, the estimate and the file follow; after a rate
// chosen in 高级设置 a quality still sets its own. Inside 高级设置 the 质量 row follows the
// rate chosen: the quality that names it, or none.
TEST(ExportDialog, TheAudioPagesQualitiesSetTheirOwnRates)
{
    const QString dir = useFolder();
    const QString tone = rwtest::makeTestVideo(2, 160, 90, 25, true);
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, tone, 0, 0, 2);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    Dialog d({{QStringLiteral("0"), {clip}}}, 8, true);
    KFExportContentView* page = d.vc->contentView();
    const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    wt::click(d.vc->tabView()->audioButton());
    ASSERT_EQ(d.vc->videoFormatVal(), QStringLiteral("mp3"));
    const struct {
        int quality;
        const char* rate;
        const char* estimate;
    } qualities[] = {{0, "320", "320 KB（预估）"}, {1, "192", "192 KB（预估）"}, {2, "128", "128 KB（预估）"}};
    for (const auto& q : qualities) {
        SCOPED_TRACE(q.rate);
        wt::click(page->qualityView->button(q.quality), QPoint(8, 10));
        EXPECT_EQ(m.ab, QString::fromLatin1(q.rate));
        EXPECT_EQ(page->qualityView->selectedIndex(), q.quality);
        EXPECT_EQ(page->videoSizeLabel->stringValue(), QStringLiteral("%1 kbps, 44100 Hz, 2 channels").arg(q.rate));
        EXPECT_EQ(page->fileSizeLabel->stringValue(), QString::fromUtf8(q.estimate));
    }

    // 高级设置: the rates chosen move the 质量 row; 确定 with 320.
    QList<int> rowShown;
    bool answered = false;
    const auto dialogShown = wt::whenShown<KFSettingWindowController>(
        &QApplication::activeModalWidget, [&](KFSettingWindowController* window) {
            KFSettingViewController* settings = window->contentViewController();
            KFExportPullDownButton* rate = settings->audioView()->bitRateButton;
            rowShown << settings->qualityView()->qualityView()->selectedIndex();
            for (const char* chosen : {"192", "320"}) {
                const auto menuShown = wt::whenShown<QMenu>(&QApplication::activePopupWidget, [&](QMenu* menu) {
                    for (QAction* a : menu->actions()) {
                        if (a->text() == QString::fromLatin1(chosen))
                            wt::click(menu, menu->actionGeometry(a).center());
                    }
                    if (menu->isVisible())
                        menu->close();
                });
                wt::click(rate);
                rowShown << settings->qualityView()->qualityView()->selectedIndex();
            }
            // A quality pressed here puts its rate on the pull-down.
            wt::click(settings->qualityView()->qualityView()->button(2), QPoint(8, 10));
            EXPECT_EQ(rate->title(), QStringLiteral("128"));
            wt::click(settings->qualityView()->qualityView()->button(0), QPoint(8, 10));
            EXPECT_EQ(rate->title(), QStringLiteral("320"));
            wt::click(settings->doneButton());
            answered = true;
        });
    wt::click(page->advancedButton);
    dialogShown->stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(rowShown, (QList<int>{2, 1, 0})); // 一般 at 128, then 标准 at 192, 高 at 320
    EXPECT_EQ(page->qualityView->selectedIndex(), 0);
    EXPECT_EQ(m.ab, QStringLiteral("320"));
    // 一般 after a rate from 高级设置: its own rate, not beside 320 kbps.
    wt::click(page->qualityView->button(2), QPoint(8, 10));
    EXPECT_EQ(page->videoSizeLabel->stringValue(), QStringLiteral("128 kbps, 44100 Hz, 2 channels"));
    EXPECT_EQ(m.ab, QStringLiteral("128"));

    // The file takes the rate of the quality chosen.
    wt::click(page->qualityView->button(0), QPoint(8, 10));
    KFExportSuccessWindowController* last = nullptr;
    KFExportViewController::setRunPresenter([&](KFExportSuccessWindowController* w) {
        last = w;
        w->show();
    });
    wt::click(d.vc->exportButton());
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    ASSERT_NE(last, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !last->content()->showTimer()->isActive(); }, 120000));
    ASSERT_EQ(last->content()->exportAlertTextField->text(), QStringLiteral("导出音频成功"));
    const exporttest::Facts f = exporttest::ffprobe(dir + QStringLiteral("/MyAudio_1.mp3"));
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(f.first("audio").bitRate, 320000, 8000);
}

TEST(ExportDialog, AMissingFolderIsMadeAndOneThatCannotBeIsNamed)
{
    const QString base = useFolder();
    touch(base + QStringLiteral("/plain-file"));
    Dialog d(pictures(), 2, false);
    KFExportSuccessWindowController* last = nullptr;
    KFExportViewController::setRunPresenter([&](KFExportSuccessWindowController* w) { last = w; });
    QStringList refused;
    KFExportViewController::setRefusalMessage([&](QWidget*, const QString& text) { refused << text; });
    const struct {
        const char* what;
        QString folder;
        bool runs;
    } cases[] = {
        // A new account's videos folder that was never made, two levels deep.
        {"missing", base + QStringLiteral("/home/Videos"), true},
        {"below a file", base + QStringLiteral("/plain-file/Videos"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        refused.clear();
        last = nullptr;
        d.vc->contentView()->directoryField->setStringValue(c.folder);
        wt::click(d.vc->exportButton());
        EXPECT_EQ(last != nullptr, c.runs);
        EXPECT_EQ(refused.size(), c.runs ? 0 : 1);
        if (!c.runs) {
            EXPECT_TRUE(refused.value(0).contains(c.folder));
            continue;
        }
        KFExportSuccessController* run = last->content();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run->showTimer()->isActive(); }, 180000));
        EXPECT_EQ(run->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
        EXPECT_TRUE(QFileInfo(c.folder + QStringLiteral("/MyVideo_1.mp4")).size() > 0);
    }
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    KFExportViewController::setRefusalMessage([](QWidget*, const QString&) {});
}

TEST(ExportDialog, AllEightContainersEndToEnd)
{
    const QString dir = useFolder();
    // A 3 s 1280×720 clip with a 440 Hz tone, a 2 s picture and a text item over 1–3 s.
    const QString clipPath = rwtest::sandboxDir() + QStringLiteral("/tone_clip.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=3", "-f", "lavfi",
                                   "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                                  clipPath));
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, clipPath, 0, 0, 3);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    auto picture = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180), 3,
                                     0, 2);
    picture->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    // The template's block, in a colour the clip never shows, covers (0.2, 0.5)–(0.5, 0.8) from 1 s to 3 s.
    QByteArray description = rwtest::templateDescription();
    description.replace("\"count\": 1", "\"count\": 0");
    description.replace("[0, 255, 0]", "[200, 100, 30]");
    auto text = rwtest::trackItem(KFMaterialTypeTextTemplate, rwtest::makeTemplatePackage(description), 1, 0, 2);
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(640, 360));
    KFTextCaptionBuilder textBuilder;
    textBuilder.setUpText(text->filePath(), text, 0, preview);
    KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip, picture}}, {QStringLiteral("1"), {text}}};

    Dialog d(rows, 5, true);
    KFExportSuccessWindowController* last = nullptr;
    KFExportViewController::setRunPresenter([&](KFExportSuccessWindowController* w) {
        last = w;
        w->show();
    });
    KFExportSuccessController::setRevealFolderHandler([](const QString&) {});
    const struct {
        KFExportFormat format;
        int page, tile;
        const char *video, *audio;
    } cases[] = {
        {KFExportFormatMp4, 0, 0, "h264", "aac"},   {KFExportFormatAvi, 0, 1, "mpeg4", "mp3"},
        {KFExportFormatWmv, 0, 2, "wmv2", "wmav2"}, {KFExportFormatMkv, 0, 3, "h264", "aac"},
        {KFExportFormatMov, 0, 4, "h264", "aac"},   {KFExportFormatGif, 0, 5, "gif", ""},
        {KFExportFormatMp3, 1, 0, "", "mp3"},       {KFExportFormatAac, 1, 1, "", "aac"},
    };
    for (const auto& c : cases) {
        const QString ext = KFExportFormatEnum::stringFromFormat(c.format);
        wt::click(c.page == 0 ? d.vc->tabView()->videoButton() : d.vc->tabView()->audioButton());
        KFExportFormatView* page = c.page == 0 ? d.vc->tabView()->videoFormat() : d.vc->tabView()->audioFormat();
        wt::click(page->cells().at(c.tile));
        ASSERT_EQ(d.vc->videoFormatVal(), ext);
        const QString expectedName = (c.page == 0 ? QStringLiteral("MyVideo_1") : QStringLiteral("MyAudio_1"));
        EXPECT_EQ(d.name(), expectedName) << ext.toStdString();
        last = nullptr;
        wt::click(d.vc->exportButton());
        ASSERT_NE(last, nullptr) << ext.toStdString();
        KFExportSuccessController* run = last->content();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run->showTimer()->isActive(); }, 180000)) << ext.toStdString();
        ASSERT_EQ(run->exportAlertTextField->text(),
                  c.page == 0 ? QStringLiteral("导出视频成功") : QStringLiteral("导出音频成功"))
            << ext.toStdString();
        wt::click(run->openFileButton); // (the stubbed reveal) closes the run and refreshes the dialog
        const QString path = dir + QLatin1Char('/') + expectedName + QLatin1Char('.') + ext;
        const exporttest::Facts f = exporttest::ffprobe(path);
        ASSERT_TRUE(f.ok) << path.toStdString();
        EXPECT_EQ(f.count("video"), QString::fromLatin1(c.video).isEmpty() ? 0 : 1) << ext.toStdString();
        EXPECT_EQ(f.count("audio"), QString::fromLatin1(c.audio).isEmpty() ? 0 : 1) << ext.toStdString();
        if (f.count("video")) {
            EXPECT_EQ(f.first("video").codec, QString::fromLatin1(c.video)) << ext.toStdString();
            const bool gif = c.format == KFExportFormatGif;
            EXPECT_EQ(f.first("video").width, gif ? 640 : 1920) << ext.toStdString();
            EXPECT_EQ(f.first("video").height, gif ? 360 : 1080) << ext.toStdString();
        }
        if (f.count("audio")) {
            EXPECT_EQ(f.first("audio").codec, QString::fromLatin1(c.audio)) << ext.toStdString();
            // The clip's 440 Hz tone keeps its pitch through every audio encoder and rate.
            EXPECT_NEAR(exporttest::dominantFrequency(path, 0.5, 2.0), 440, 0.03 * 440) << ext.toStdString();
        }
        if (f.count("video")) { // the caption shows at 2 s and is gone at 4 s
            const QColor at2 = frameColour(path, 2.0, 0.35, 0.65);
            const QColor at4 = frameColour(path, 4.0, 0.35, 0.65);
            auto block = [](const QColor& c) {
                return std::abs(c.red() - 200) < 30 && std::abs(c.green() - 100) < 30 && std::abs(c.blue() - 30) < 30;
            };
            EXPECT_TRUE(block(at2)) << ext.toStdString() << " " << at2.name().toStdString();
            EXPECT_FALSE(block(at4)) << ext.toStdString();
        }
        const double seconds = c.format == KFExportFormatAac ? exporttest::adtsSeconds(path) : f.duration;
        EXPECT_NEAR(seconds, 5.0, 0.1) << ext.toStdString();
        // After the run the dialog proposes the next name.
        EXPECT_EQ(d.name(), c.page == 0 ? QStringLiteral("MyVideo_2") : QStringLiteral("MyAudio_2")) << ext.toStdString();
    }
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    textBuilder.removeTextMaterialOfVirualVideo(text, preview);
    VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
}

// The estimate the dialog shows is near the file written, for every format, at
// the dialog's own settings. The clip is filmed-like: a moving picture with a
// camera's grain and a sound.
TEST(ExportDialog, TheEstimateIsNearTheWrittenFileForEveryFormat)
{
    const QString dir = useFolder();
    const QString clipPath = rwtest::sandboxDir() + QStringLiteral("/grain_clip.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=6,noise=alls=10:allf=t",
                                   "-f", "lavfi", "-i", "sine=frequency=440:duration=6", "-c:v", "libx264", "-preset",
                                   "ultrafast", "-crf", "10", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                                  clipPath));
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, clipPath, 0, 0, 6);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    Dialog d({{QStringLiteral("0"), {clip}}}, 6, true);
    KFExportSuccessWindowController* last = nullptr;
    KFExportViewController::setRunPresenter([&](KFExportSuccessWindowController* w) {
        last = w;
        w->show();
    });
    KFExportSuccessController::setRevealFolderHandler([](const QString&) {});
    // "12.34 MB（预估）" in bytes, as the label counts them.
    auto shownBytes = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(' '));
        const double n = parts.value(0).toDouble();
        const QString unit = parts.value(1).left(2);
        const double scale = unit == QLatin1String("GB") ? 1e9 : unit == QLatin1String("MB") ? 1e6 : 1e3;
        return n * scale;
    };
    for (KFExportFormat format : {KFExportFormatMp4, KFExportFormatAvi, KFExportFormatWmv, KFExportFormatMkv,
                                  KFExportFormatMov, KFExportFormatGif, KFExportFormatMp3, KFExportFormatAac}) {
        const QString ext = KFExportFormatEnum::stringFromFormat(format);
        SCOPED_TRACE(ext.toStdString());
        d.vc->exportTabViewSelectedFormat(format);
        // A small picture keeps the test short: the rates do not change with it.
        KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        if (m.hasVideo() && format != KFExportFormatGif)
            m.setS(QStringLiteral("640x360"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return d.vc->contentView()->fileSizeLabel->stringValue() != QStringLiteral("估算中…"); }, 60000));
        const double estimate = shownBytes(d.vc->contentView()->fileSizeLabel->stringValue());
        const QString path = dir + QLatin1Char('/') + d.name() + QLatin1Char('.') + ext;
        last = nullptr;
        wt::click(d.vc->exportButton());
        ASSERT_NE(last, nullptr);
        KFExportSuccessController* run = last->content();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run->showTimer()->isActive(); }, 180000));
        ASSERT_FALSE(run->failed()) << run->failureText().toStdString();
        wt::click(run->openFileButton);
        const double written = double(QFileInfo(path).size());
        ASSERT_GT(written, 0);
        EXPECT_NEAR(estimate / written, 1.0, 0.25) << estimate << " shown, " << written << " written";
    }
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
}

// A 20 s film as a phone user makes one: a 1280x720 BT.709 phone clip with grain and its
// sound, crossfading into a clip of moving test pictures with a tone, then a JPEG photo;
// mp3 music throughout and a caption over the phone clip. In every format, at the
// dialog's own settings, the one figure shown is within a fifth of the file written, and
// the same when the dialog works it out again (as a second session on the project does).
TEST(ExportDialog, TheEstimateOfAPhoneFilmIsSteadyAndNearItsFileInEveryFormat)
{
    const QString dir = useFolder();
    const QString phone = rwtest::sandboxDir() + QStringLiteral("/estimate_phone.mp4");
    const QString tone = rwtest::sandboxDir() + QStringLiteral("/estimate_tone.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=9,noise=alls=12:allf=t",
                                   "-f", "lavfi", "-i", "anoisesrc=d=9:c=pink:a=0.2", "-c:v", "libx264", "-preset",
                                   "veryfast", "-b:v", "12M", "-pix_fmt", "yuv420p", "-colorspace", "bt709",
                                   "-color_primaries", "bt709", "-color_trc", "bt709", "-c:a", "aac", "-b:a", "128k",
                                   "-shortest"},
                                  phone));
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=7", "-f", "lavfi",
                                   "-i", "sine=frequency=440:duration=7", "-c:v", "libx264", "-preset", "veryfast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"},
                                  tone));
    const QString photo = rwtest::makePhoto(1600, 1200, QStringLiteral("jpg"));
    const QString music = rwtest::makeTone(20, 330, QStringLiteral("mp3"));
    auto whole = [](KFTrackMaterialModelPtr m) {
        m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
        return m;
    };
    auto first = whole(rwtest::trackItem(KFMaterialTypeVideo, phone, 0, 0, 8));
    auto second = whole(rwtest::trackItem(KFMaterialTypeVideo, tone, 8, 0, 6));
    second->setTransitionModel(rwtest::trackItem(KFMaterialTypeTransition, rwtest::makeCrossFadeShader(), 0, 0, 1));
    auto still = whole(rwtest::trackItem(KFMaterialTypeImage, photo, 14, 0, 6));
    auto caption = rwtest::trackItem(KFMaterialTypeTextTemplate,
                                     rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate), 1, 0, 5);
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(640, 360));
    KFTextCaptionBuilder captions;
    captions.setUpText(caption->filePath(), caption, 0, preview);
    const KFProjectManager::MaterialDic rows{
        {QStringLiteral("0"), {first, second, still}},
        {QStringLiteral("1"), {caption}},
        {QStringLiteral("2"), {rwtest::trackItem(KFMaterialTypeAudio, music, 0, 0, 20)}}};

    Dialog d(rows, 20, true);
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->show(); });
    KFExportSuccessController::setRevealFolderHandler([](const QString&) {});
    KFLabel* label = d.vc->contentView()->fileSizeLabel;
    auto shownOnce = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->stringValue() != QStringLiteral("估算中…"); }, 120000));
        return label->stringValue();
    };
    // "12.34 MB（预估）" in bytes, as the label counts them.
    auto bytesOf = [](const QString& text) {
        const QStringList parts = text.split(QLatin1Char(' '));
        const QString unit = parts.value(1).left(2);
        return parts.value(0).toDouble() * (unit == QLatin1String("GB") ? 1e9 : unit == QLatin1String("MB") ? 1e6 : 1e3);
    };
    for (const KFExportFormat format : {KFExportFormatMp4, KFExportFormatMov, KFExportFormatMkv, KFExportFormatAvi,
                                        KFExportFormatWmv, KFExportFormatGif, KFExportFormatMp3, KFExportFormatAac}) {
        const QString ext = KFExportFormatEnum::stringFromFormat(format);
        SCOPED_TRACE(ext.toStdString());
        d.vc->exportTabViewSelectedFormat(format);
        const QString shown = shownOnce();
        d.vc->exportTabViewSelectedFormat(format);
        EXPECT_EQ(shownOnce(), shown) << "the figure moved with nothing changed";
        const QString path = dir + QLatin1Char('/') + d.name() + QLatin1Char('.') + ext;
        wt::click(d.vc->exportButton());
        ASSERT_NE(d.vc->runWindow(), nullptr);
        KFExportSuccessController* run = d.vc->runWindow()->content();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run->showTimer()->isActive(); }, 300000));
        ASSERT_FALSE(run->failed()) << run->failureText().toStdString();
        wt::click(run->openFileButton);
        const double written = double(QFileInfo(path).size());
        ASSERT_GT(written, 0);
        const double estimate = bytesOf(shown);
        std::printf("  %-4s estimate %10.0f written %10.0f ratio %.2f\n", qPrintable(ext), estimate, written,
                    estimate / written);
        EXPECT_NEAR(estimate / written, 1.0, 0.2) << qPrintable(shown) << " shown, " << written << " written";
    }
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
    captions.removeTextMaterialOfVirualVideo(caption, preview);
    VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
}

TEST(ExportDialog, ASquareProjectExportsASquarePicture)
{
    const QString dir = useFolder();
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->show(); });
    Dialog d(pictures(), 2, false);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType1x1);
    d.vc->exportTabViewSelectedFormat(KFExportFormatMp4);
    EXPECT_EQ(d.vc->contentView()->videoSizeLabel->stringValue(), QStringLiteral("1080 x 1080"));
    wt::click(d.vc->exportButton());
    ASSERT_NE(d.vc->runWindow(), nullptr);
    KFExportSuccessController* run = d.vc->runWindow()->content();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run->showTimer()->isActive(); }, 120000));
    const exporttest::Facts f = exporttest::ffprobe(dir + QStringLiteral("/MyVideo_1.mp4"));
    EXPECT_EQ(f.first("video").width, 1080);
    EXPECT_EQ(f.first("video").height, 1080);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
}

// The estimate of a film's picture is the size measured on spans of the film, shown once
// measured, with "估算中…" until then (no other figure first); a measurement that ends
// after another format was chosen changes nothing.
TEST(ExportDialog, ThePicturesEstimateIsMeasuredAndALateMeasurementIsDropped)
{
    useFolder();
    const auto rows = movingClip(2);
    Dialog d(rows, 2, false);
    KFExportContentView* page = d.vc->contentView();
    auto measured = [&](const QString& ext) {
        const KFExportModel m = KFExportParameterData::shareParameterData().exportModel;
        return KFExportSample::pictureKilobytes(KFExportSample::measure(rows, 2, m, ext), 2, m);
    };
    auto shown = [](int64_t kilobytes) {
        KFExportContentView view;
        view.setFileSize(kilobytes);
        return view.fileSizeLabel->stringValue();
    };
    d.vc->exportTabViewSelectedFormat(KFExportFormatGif);
    EXPECT_EQ(page->fileSizeLabel->stringValue(), QStringLiteral("估算中…"));  // no other figure first
    const int64_t gif = measured(QStringLiteral("gif"));
    ASSERT_GT(gif, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.vc->measuredEstimates() >= 1; }, 60000));
    EXPECT_EQ(page->fileSizeLabel->stringValue(), shown(gif));

    // The gif's measurement is still running when avi is chosen: only avi's is shown.
    const int before = d.vc->measuredEstimates();
    d.vc->exportTabViewSelectedFormat(KFExportFormatGif);
    d.vc->exportTabViewSelectedFormat(KFExportFormatAvi);
    const int64_t avi = measured(QStringLiteral("avi"));
    ASSERT_GT(avi, 0);
    ASSERT_TRUE(dispatch::waitForLongWork(60000));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(d.vc->measuredEstimates(), before + 1);
    EXPECT_EQ(page->fileSizeLabel->stringValue(), shown(avi));

    // An mp4's picture is measured as well, at the rate its average-rate encoder settles on.
    d.vc->exportTabViewSelectedFormat(KFExportFormatMp4);
    EXPECT_EQ(page->fileSizeLabel->stringValue(), QStringLiteral("估算中…"));
    const int64_t mp4 = measured(QStringLiteral("mp4"));
    ASSERT_GT(mp4, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.vc->measuredEstimates() >= before + 2; }, 60000));
    EXPECT_EQ(page->fileSizeLabel->stringValue(), shown(mp4));
}

// Going through the formats leaves one measurement running: each one replaced is stopped,
// its encodes ended or never begun, so that when the last is shown no other is left.
TEST(ExportDialog, AReplacedMeasurementIsStopped)
{
    useFolder();
    const auto rows = movingClip(8);
    Dialog d(rows, 8, false);
    ASSERT_TRUE(dispatch::waitForLongWork(120000));
    QApplication::processEvents();
    const size_t idle = rdve::testing::liveHandles("composition");
    const int before = d.vc->measuredEstimates();
    for (const KFExportFormat f : {KFExportFormatGif, KFExportFormatAvi, KFExportFormatMp4, KFExportFormatGif,
                                   KFExportFormatAvi, KFExportFormatMp4})
        d.vc->exportTabViewSelectedFormat(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.vc->measuredEstimates() > before; }, 120000));
    EXPECT_EQ(d.vc->measuredEstimates(), before + 1);
    EXPECT_EQ(rdve::testing::liveHandles("composition"), idle) << "a replaced measurement was still encoding";
}
