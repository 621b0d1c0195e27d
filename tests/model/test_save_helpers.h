#pragma once
// Shared pieces of the save, open and archive tests: the open project's state
// put back after each test, small project files and items made from test media.
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "ProjectFileWriter.h"
#include "VEMediaHelper.h"
#include "ProjectTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <zip.h>

#include <initializer_list>

namespace saveopen {

using rwtest::manyRecords;

// Keeps the shared open-project state of one test from leaking into the next.
class ProjectStateGuard
{
public:
    ProjectStateGuard()
    {
        KFProjectOpening::discardOpen();
        KFProjectManager& pm = KFProjectManager::sharedManager();
        m_file = pm.projectFile();
        m_model = pm.projectModel();
        m_shape = pm.aspectRationType();
        m_rows = pm.categoryArray();
        m_items = pm.materialArrayDic();
        m_changed = pm.isProjectChanged();
        pm.setIsCancelOpen(false);
        pm.setIsCancelArchive(false);
    }
    ~ProjectStateGuard()
    {
        KFProjectOpening::discardOpen();
        KFProjectManager& pm = KFProjectManager::sharedManager();
        pm.setProjectFile(m_file);
        pm.setProjectModel(m_model);
        pm.setAspectRationType(m_shape);
        pm.setCategoryArray(m_rows);
        pm.setMaterialArrayDic(m_items);
        pm.setIsProjectChanged(m_changed);
        pm.setIsCancelOpen(false);
        pm.setIsCancelArchive(false);
    }

private:
    QString m_file;
    KFProjectModelPtr m_model;
    int64_t m_shape = 0;
    KFProjectManager::CategoryList m_rows;
    KFProjectManager::MaterialDic m_items;
    bool m_changed = false;
};

inline KFProjectManager::CategoryList rowsOf(std::initializer_list<int64_t> types)
{
    KFProjectManager::CategoryList rows;
    for (int64_t t : types)
        rows.append(KFTrackCategoryModel::create(t));
    return rows;
}

inline QList<int64_t> typesOf(const KFProjectManager::CategoryList& rows)
{
    QList<int64_t> out;
    for (const auto& r : rows)
        out.append(r->trackType());
    return out;
}

// A probed item of a local file placed at `origin` showing [left, right] of it.
inline KFTrackMaterialModelPtr itemOf(const QString& path, double origin, double left, double right,
                                      uint64_t materialType = 0)
{
    KFTrackMaterialModelPtr item = VEMediaHelper::getLocalMediaInfo(path);
    item->setMaterialType(materialType);
    item->setMediaOriginTime(origin);
    item->setMediaLeftTime(left);
    item->setMediaRightTime(right);
    // Placed as the timeline places an item it is given.
    item->fitMissingPlacement(KFProjectManager::sharedManager().aspectRationValue());
    return item;
}

// A record of a line naming `filePath` (decoded: backslash separators).
inline KFPVEMaterialModelPtr recordOf(const QString& filePath, uint64_t startUs = 0)
{
    auto rec = std::make_shared<KFPVEMaterialModel>();
    rec->FilePath = filePath;
    rec->StartTimeLine = startUs;
    rec->EndCutTime = 1000000;
    rec->TotalTime = 1000000;
    rec->Speed = 1;
    rec->VideoTransparency = 1;
    rec->Volume = 1;
    rec->rcMediaPos = {0, 1, 0, 1};
    rec->rcCrop = {0, 1, 0, 1};
    return rec;
}

// Writes a project file whose lines have the given LineTypes (as written in
// files), each holding `perLine` records naming `filePath`.
inline bool writeProjectFile(const QString& path, std::initializer_list<uint64_t> lineTypes,
                             const QString& filePath = QString(), int perLine = 1, int64_t shape = 0)
{
    KFProjectModel model;
    model.AspectRation = shape;
    QHash<uint64_t, int64_t> index;
    for (uint64_t t : lineTypes) {
        auto line = std::make_shared<KFPVETimeLineModel>();
        line->LineType = t;
        line->LineIndex = index[t]++;
        line->Used = true;
        for (int i = 0; i < perLine; ++i)
            line->MaterialList.append(recordOf(filePath.isEmpty() ? QStringLiteral("\\no\\such\\file.mp4") : filePath,
                                               uint64_t(i) * 1000000));
        model.TimeLine.append(line);
    }
    return ProjectFileWriter::writeFile(path, model);
}

inline QString nativeToFileForm(const QString& path)
{
    QString p = path;
    return p.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// Runs the whole load on this thread, as the loading dialog does on its own.
inline bool loadNow()
{
    return KFProjectOpening::finishLoad(KFProjectOpening::initProjectData());
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The names of the entries of a zip file, sorted.
inline QStringList zipEntries(const QString& zipPath)
{
    QStringList names;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &err);
    if (!za)
        return names;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        names.append(QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0)));
    zip_close(za);
    names.sort();
    return names;
}

// Entries of a folder (hidden ones included), sorted.
inline QStringList folderEntries(const QString& folder)
{
    QStringList e = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

} // namespace saveopen
