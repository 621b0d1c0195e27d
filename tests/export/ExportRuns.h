#pragma once
// Export runs for tests: a timeline of a clip, a picture and music, the run
// window with its page set up as the dialog hands it over, the format in use, and
// the export dialog exporting into a folder with its questions answered.
#include "../controls/WidgetEvents.h"
#include "KFButton.h"
#include "KFExportParameters.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFLabel.h"
#include "UserDefaults.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace exporttest {

// A timeline: a clip with sound, a picture after it and music under both (none when
// musicLength is 0). A picture of ten minutes keeps an export running whatever the
// machine's speed.
inline KFProjectManager::MaterialDic timeline(int w, int h, double clipLength, double pictureLength,
                                              double musicLength)
{
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(clipLength, w, h, 25, true), 0, 0,
                                  clipLength);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    auto picture = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), w, h),
                                     clipLength, 0, pictureLength);
    picture->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip, picture}}};
    if (musicLength > 0)
        rows.insert(QStringLiteral("1"),
                    {rwtest::trackItem(KFMaterialTypeAudio, rwtest::makeTone(musicLength), 0, 0, musicLength)});
    return rows;
}

struct ExportRunFixture {
    KFExportSuccessWindowController window;
    KFExportSuccessController* page = window.content();
    int refreshed = 0;

    ExportRunFixture(const KFProjectManager::MaterialDic& rows, const QString& path)
    {
        const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        page->materialViewDic = rows;
        page->hasVideo = m.hasVideo();
        page->hasAudio = m.hasAudio();
        page->fileName = QFileInfo(path).fileName();
        page->filePath = path;
        page->directoryPath = QFileInfo(path).absolutePath();
        page->refreshBlock = [this] { ++refreshed; };
        window.refreshBlock = [this] { ++refreshed; };
        page->initExportView();
    }
    bool finished(int seconds = 120)
    {
        return QTest::qWaitFor([&] { return !page->showTimer()->isActive(); }, seconds * 1000);
    }
};

inline void useFormat(KFExportFormat f)
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    KFExportParameterData::shareParameterData().setParameterArrayWithFormat(f);
}

// The export dialog over `rows`, exporting into `folder` and showing its run windows
// without a modal loop.
struct ExportDialogFixture {
    KFExportWindowController window;
    KFExportViewController* vc = window.content();
    QStringList refused;
    explicit ExportDialogFixture(const KFProjectManager::MaterialDic& rows, const QString& folder)
    {
        UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), folder);
        useFormat(KFExportFormatMp4);
        vc->setMaterialViewDic(rows);
        vc->setDuration(600);
        vc->setIsContainsAudio(true);
        vc->viewDidLoad();
        vc->contentView()->directoryField->setStringValue(folder);
        vc->fileNameDefaultSetting();
        KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
        KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->show(); });
        KFExportViewController::setRefusalMessage([this](QWidget*, const QString& text) { refused << text; });
        KFExportViewController::setReplaceQuestion([](QWidget*, const QString&) { return true; }); // 替换
        window.show();
    }
    ~ExportDialogFixture()
    {
        KFExportViewController::setRunPresenter([](KFExportSuccessWindowController* w) { w->exec(); });
        KFExportViewController::setRefusalMessage([](QWidget*, const QString&) {});
        KFExportViewController::setReplaceQuestion(nullptr);
    }
    QString name() const { return vc->contentView()->nameField->stringValue(); }
    void exportAs(const QString& name)
    {
        vc->contentView()->nameField->setStringValue(name);
        wt::click(vc->exportButton());
    }
};

inline QString outPath(const QString& name)
{
    return rwtest::makeTempDir(QStringLiteral("out")) + QLatin1Char('/') + name;
}

// Every entry of a folder, hidden ones included.
inline QStringList folderEntries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

inline QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace exporttest
