#include "KFProjectManager+Save.h"

#include "KFFileManager.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "VEMediaManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("KFProjectSaving", text);
}

} // namespace

KFProjectModelPtr KFProjectSaving::buildProjectModel(const CategoryList& rows, const MaterialDic& items)
{
    return buildProjectModel(ProjectFileWriter::headerFromProjectManager(false), rows, items);
}

KFProjectModelPtr KFProjectSaving::buildProjectModel(const ProjectFileWriter::Header& header, const CategoryList& rows,
                                                     const MaterialDic& items, const ProgressBlock& progress,
                                                     MappingProgress* run)
{
    QList<ProjectFileWriter::Track> tracks;
    tracks.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ProjectFileWriter::Track track;
        track.trackType = rows.at(i) ? rows.at(i)->trackType() : -1;
        const auto lineType = KFPVE::lineTypeForTrackType(track.trackType);
        const auto entry = items.constFind(QString::number(i));
        if (lineType && entry != items.cend())
            track.materials = ProjectItemMapping::itemsToRecords(*entry, *lineType, header.isArchive, progress, run);
        tracks.append(track);
    }
    return ProjectFileWriter::buildProjectModel(header, tracks);
}

KFProjectWriteResult KFProjectSaving::savePVEToFile(const QString& path, const CategoryList& rows,
                                                    const MaterialDic& items)
{
    if (path.isEmpty())
        return KFProjectWriteResult::failure(tr("No project file was chosen."));
    const KFProjectModelPtr model = buildProjectModel(rows, items);
    QString error;
    if (!ProjectFileWriter::writeFile(path, *model, &error))
        return KFProjectWriteResult::failure(error);
    return KFProjectWriteResult::success();
}

KFProjectWriteResult KFProjectSaving::saveProject(const CategoryList& rows, const MaterialDic& items,
                                                  const QString& path)
{
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString target = path.isEmpty() ? pm.projectFile() : path;
    KFProjectWriteResult result = savePVEToFile(target, rows, items);
    if (result)
        pm.setIsProjectChanged(false);
    return result;
}

QString KFProjectSaving::draftFilePath()
{
    const QString path = QDir(KFFileManager::sharedManager().draftPath()).filePath(draftFileName());
    return QFileInfo(path).isFile() ? path : QString(QLatin1String(""));
}

KFProjectWriteResult KFProjectSaving::savePVEToDraftWithArray(const CategoryList& rows, const MaterialDic& items)
{
    const QString folder = KFFileManager::sharedManager().draftPath();
    if (!KFFileManager::createDirectoryAtPath(folder))
        return KFProjectWriteResult::failure(
            tr("The draft folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
    KFProjectWriteResult result = savePVEToFile(QDir(folder).filePath(draftFileName()), rows, items);
    if (!result)
        return result; // the old draft stays
    // The new draft is in place: now drop any other draft files.
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name == draftFileName())
            continue;
        if (QFileInfo(name).suffix().compare(QLatin1String("pve"), Qt::CaseInsensitive) == 0)
            QFile::remove(dir.filePath(name));
    }
    return result;
}

bool KFProjectSaving::deleteDraftFile()
{
    return KFFileManager::removeFileWithType(QStringLiteral(".pve"), KFFileManager::sharedManager().draftPath());
}

void KFProjectSaving::clearProjectData()
{
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(QString(QLatin1String("")));
    pm.setCategoryArray({});
    pm.setMaterialArrayDic({});
    deleteDraftFile();
    VEVirualVideo& composition = VEMediaManager::shareVirualVideo();
    if (composition.hVirualVideo()) {
        composition.removeAllScene();
        rdVEClearCaptions(composition.hVirualVideo());
    }
    composition.setDisplayRatio(0.0);
}

QPointer<QMessageBox> KFProjectSaving::showSaveFailure(QWidget* parent, const QString& message)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("保存项目"),
                                tr("The project could not be saved. Your changes are kept; "
                                   "choose another place or free some space and save again."),
                                QMessageBox::Ok, parent);
    box->setInformativeText(message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}
