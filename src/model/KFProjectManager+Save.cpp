#include "KFProjectManager+Save.h"

#include "AtomicFile.h"
#include "Dispatch.h"
#include "KFFileManager.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "ProjectMark.h"
#include "VEMediaManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPushButton>

#include <atomic>
#include <optional>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("KFProjectSaving", text);
}

// Writes and deletions of the draft, one at a time. Each takes a new number when
// it is asked for; a background write asked for before a later write or deletion
// is dropped, so an older state never replaces a newer one and a draft deleted
// when the project closed never comes back.
QMutex g_draftMutex;
std::atomic<quint64> g_draftRequest{0};
// The records the next background draft is formed in.
ProjectItemMapping::RecordReserve g_draftRecords;

// The header member that names the project file a draft is the work of.
const QByteArray kDraftOwnerKey = QByteArrayLiteral("DraftOf");

QByteArray ownerMember(const QString& owner)
{
    const QByteArray value = QJsonDocument(QJsonArray{owner}).toJson(QJsonDocument::Compact);
    return '"' + kDraftOwnerKey + "\":" + value.mid(1, value.size() - 2);
}

bool isOwnerMember(const QByteArray& member)
{
    return member.startsWith('"' + kDraftOwnerKey + "\":");
}

// The open project's file, read on the main thread when a draft is asked for.
QString draftOwnerNow()
{
    return KFProjectManager::sharedManager().projectFile();
}

KFProjectWriteResult writeDraft(const KFProjectModel& formed, const QString& owner)
{
    // The draft names the project file it is the work of, so that a recovery opens it
    // as that project; the header is the draft's own copy, the lines are shared.
    KFProjectModel model = formed;
    model.UnknownKeys.removeIf(isOwnerMember);
    if (!owner.isEmpty())
        model.UnknownKeys.append(ownerMember(owner));
    const QString folder = KFFileManager::sharedManager().draftPath();
    if (!KFFileManager::createDirectoryAtPath(folder))
        return KFProjectWriteResult::failure(
            QCoreApplication::translate("KFProjectSaving", "The draft folder %1 could not be created.")
                .arg(QDir::toNativeSeparators(folder)));
    QString error;
    if (!ProjectFileWriter::writeFile(QDir(folder).filePath(KFProjectSaving::draftFileName()), model, &error))
        return KFProjectWriteResult::failure(error); // the old draft stays
    // The new draft is in place: now drop any other draft files.
    const QDir dir(folder);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name == KFProjectSaving::draftFileName())
            continue;
        if (QFileInfo(name).suffix().compare(QLatin1String("pve"), Qt::CaseInsensitive) == 0)
            QFile::remove(dir.filePath(name));
    }
    return KFProjectWriteResult::success();
}

} // namespace

KFProjectModelPtr KFProjectSaving::buildProjectModel(const CategoryList& rows, const MaterialDic& items)
{
    return buildProjectModel(ProjectFileWriter::headerFromProjectManager(false), rows, items);
}

namespace {

// Each row's track type, and the line type of the file with the row's items when the
// row holds items of a line the file knows.
template <class Fn>
void forEachRow(const KFProjectSaving::CategoryList& rows, const KFProjectSaving::MaterialDic& items, Fn fn)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int64_t trackType = rows.at(i) ? rows.at(i)->trackType() : -1;
        const auto lineType = KFPVE::lineTypeForTrackType(trackType);
        const auto entry = items.constFind(QString::number(i));
        if (lineType && entry != items.cend())
            fn(trackType, &*lineType, &*entry);
        else
            fn(trackType, nullptr, nullptr);
    }
}

KFPVEUnknownKeys unknownKeysOf(const KFProjectSaving::CategoryList& rows, qsizetype i)
{
    return i < rows.size() && rows.at(i) ? rows.at(i)->unknownKeys() : KFPVEUnknownKeys();
}

} // namespace

KFProjectModelPtr KFProjectSaving::buildProjectModel(const ProjectFileWriter::Header& header, const CategoryList& rows,
                                                     const MaterialDic& items, const ProgressBlock& progress,
                                                     MappingProgress* run)
{
    QList<ProjectFileWriter::Track> tracks;
    tracks.reserve(rows.size());
    forEachRow(rows, items, [&](int64_t trackType, const uint64_t* lineType, const KFProjectManager::MaterialList* rowItems) {
        ProjectFileWriter::Track track;
        track.trackType = trackType;
        track.unknownKeys = unknownKeysOf(rows, tracks.size());
        if (lineType)
            track.materials = ProjectItemMapping::itemsToRecords(*rowItems, *lineType, header.isArchive, progress, run);
        tracks.append(track);
    });
    return ProjectFileWriter::buildProjectModel(header, tracks);
}

KFProjectSaving::ProjectValues KFProjectSaving::readProject(const CategoryList& rows, const MaterialDic& items,
                                                            ProjectItemMapping::RecordReserve* reserve)
{
    ProjectValues out;
    out.header = ProjectFileWriter::headerFromProjectManager(false);
    out.tracks.reserve(rows.size());
    forEachRow(rows, items, [&](int64_t trackType, const uint64_t* lineType, const KFProjectManager::MaterialList* rowItems) {
        TrackValues track;
        track.trackType = trackType;
        track.unknownKeys = unknownKeysOf(rows, out.tracks.size());
        if (lineType)
            track.items = ProjectItemMapping::readItems(*rowItems, *lineType, reserve);
        out.tracks.append(std::move(track));
    });
    return out;
}

KFProjectModelPtr KFProjectSaving::buildProjectModel(ProjectValues values)
{
    QList<ProjectFileWriter::Track> tracks;
    tracks.reserve(values.tracks.size());
    for (TrackValues& t : values.tracks)
        tracks.append({t.trackType, ProjectItemMapping::recordsOf(std::move(t.items)), t.unknownKeys});
    return ProjectFileWriter::buildProjectModel(values.header, tracks);
}

KFProjectWriteResult KFProjectSaving::savePVEToFile(const QString& path, const CategoryList& rows,
                                                    const MaterialDic& items, QByteArray* markText)
{
    if (path.isEmpty())
        return KFProjectWriteResult::failure(tr("No project file was chosen."));
    const KFProjectModelPtr model = buildProjectModel(rows, items);
    QString error;
    if (!ProjectFileWriter::writeFile(path, *model, &error))
        return KFProjectWriteResult::failure(error);
    ProjectItemMapping::keepLibraryFilesBeside(*model, path);
    if (markText)
        *markText = ProjectMark::markText(*model);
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
    const KFProjectModelPtr model = buildProjectModel(rows, items);
    ++g_draftRequest;
    QMutexLocker lock(&g_draftMutex);
    return writeDraft(*model, draftOwnerNow());
}

void KFProjectSaving::savePVEToDraftInBackground(const CategoryList& rows, const MaterialDic& items,
                                                 std::function<void(const KFProjectWriteResult&)> done,
                                                 QObject* context)
{
    // The values read here are the snapshot: copies of every value the records
    // need, so the user may go on editing while the records are formed and their
    // text is made and written. That work runs on the draft's own thread: queued
    // behind other background work, or at a lower rank on a busy machine, the
    // draft came more than ten seconds after the edits it was to hold.
    ProjectValues values = readProject(rows, items, &g_draftRecords);
    int count = 0;
    for (const TrackValues& t : std::as_const(values.tracks))
        count += int(t.items.items.size());
    const quint64 request = ++g_draftRequest;
    dispatch::userFileAsync(
        [values = std::move(values), request, count, owner = draftOwnerNow()]() mutable {
            std::optional<KFProjectWriteResult> result;
            if (g_draftRequest.load() == request) { // else a later write or deletion was asked for
                const KFProjectModelPtr model = buildProjectModel(std::move(values));
                QMutexLocker lock(&g_draftMutex);
                if (g_draftRequest.load() == request)
                    result = writeDraft(*model, owner);
            }
            g_draftRecords.fill(count);
            return result;
        },
        [done = std::move(done)](std::optional<KFProjectWriteResult> result) {
            if (result && done)
                done(*result);
        },
        context);
}

void KFProjectSaving::savePVEToDraftInBackground(std::shared_ptr<const KFProjectModel> formed,
                                                 std::function<void(const KFProjectWriteResult&)> done,
                                                 QObject* context)
{
    if (!formed)
        return;
    const KFProjectManager& pm = KFProjectManager::sharedManager();
    const int64_t totalTime = pm.totalTime();
    const int64_t seekTime = pm.seekTime();
    const quint64 request = ++g_draftRequest;
    dispatch::userFileAsync(
        [formed = std::move(formed), request, totalTime, seekTime, owner = draftOwnerNow()]() mutable {
            std::optional<KFProjectWriteResult> result;
            if (g_draftRequest.load() == request) {
                // The header is the draft's own; the lines and their records are shared.
                KFProjectModel model = *formed;
                model.TotalTime = totalTime;
                model.SeekTime = seekTime;
                formed.reset();
                QMutexLocker lock(&g_draftMutex);
                if (g_draftRequest.load() == request)
                    result = writeDraft(model, owner);
            }
            return result;
        },
        [done = std::move(done)](std::optional<KFProjectWriteResult> result) {
            if (result && done)
                done(*result);
        },
        context);
}

void KFProjectSaving::prepareDraft(int items)
{
    dispatch::userFileAsync([items] { g_draftRecords.fill(items); });
}

QString KFProjectSaving::takeDraftOwner(KFPVEUnknownKeys& headerKeys)
{
    QString owner;
    for (const QByteArray& member : std::as_const(headerKeys)) {
        if (!isOwnerMember(member))
            continue;
        const QJsonDocument value = QJsonDocument::fromJson("[" + member.mid(kDraftOwnerKey.size() + 3) + "]");
        owner = value.array().at(0).toString();
    }
    headerKeys.removeIf(isOwnerMember);
    return owner;
}

QString KFProjectSaving::draftOwner(const QString& draftPath)
{
    QFile file(draftPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(kDraftOwnerKey)).toString();
}

bool KFProjectSaving::deleteDraftFile()
{
    ++g_draftRequest;
    QMutexLocker lock(&g_draftMutex);
    return KFFileManager::removeFileWithType(QStringLiteral(".pve"), KFFileManager::sharedManager().draftPath());
}

void KFProjectSaving::removeDraftLeftovers()
{
    QMutexLocker lock(&g_draftMutex);
    AtomicFile::removeLeftovers(QDir(KFFileManager::sharedManager().draftPath()).filePath(draftFileName()));
}

void KFProjectSaving::clearProjectData()
{
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(QString(QLatin1String("")));
    pm.setUnknownHeaderKeys({});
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

QPointer<QMessageBox> KFProjectSaving::showSaveFailure(QWidget* parent, const QString& message,
                                                       std::function<void()> saveAs)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("保存项目"),
                                tr("The project could not be saved. Your changes are kept; "
                                   "choose another place or free some space and save again."),
                                QMessageBox::Ok, parent);
    box->setInformativeText(message);
    if (saveAs) {
        QPushButton* other = box->addButton(QStringLiteral("另存为…"), QMessageBox::AcceptRole);
        // Closed (Esc, the window's close button) it answers OK, as with OK alone.
        box->setEscapeButton(QMessageBox::Ok);
        // Queued: the save panel opens once this box has closed, not over it.
        QObject::connect(other, &QPushButton::clicked, box,
                         [saveAs = std::move(saveAs)] { QMetaObject::invokeMethod(qApp, saveAs, Qt::QueuedConnection); });
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}
