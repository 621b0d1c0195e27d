#include "KFProjectManager+Archive.h"

#include "AtomicFile.h"
#include "KFProjectManager+Save.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"
#include "RunFolder.h"
#include "WorkPlaces.h"
#include "UnpackUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace {
// What the files under `folder` take: the zip of a staged archive needs about
// as much again (media are stored in it as they are).
qint64 bytesUnder(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}


std::atomic<int> g_archivesRunning{0};
// Held for a whole archive step: the archive folder is one field of the open
// project, so a step started after a cancel waits for the cancelled one.
std::mutex g_archiveMutex;

struct RunningArchive {
    RunningArchive() { ++g_archivesRunning; }
    ~RunningArchive() { --g_archivesRunning; }
};

QString tr(const char* text)
{
    return QCoreApplication::translate("KFProjectArchiving", text);
}

// The archive folder name is the archive's name only while the step runs;
// afterwards nothing names the removed staging folder.
struct ArchiveDirectoryScope {
    explicit ArchiveDirectoryScope(const QString& dir) { KFProjectManager::sharedManager().setArchiveDirectory(dir); }
    ~ArchiveDirectoryScope() { KFProjectManager::sharedManager().setArchiveDirectory(QString()); }
};

// The local files whose archive copy is missing from the Material folder.
QStringList missingCopies(const KFProjectModel& model, const QString& archiveDirectory,
                          const KFProjectArchiving::MaterialDic& items)
{
    QHash<QString, QString> sourceOfCopy;
    for (const auto& list : items)
        for (const auto& item : list)
            // An offline item's file is known to be away: its record names the copy it
            // would have, and the opening says that it is missing.
            if (item && !item->isOffline() && !item->filePath().isEmpty())
                sourceOfCopy.insert(ProjectItemMapping::archiveCopyName(item->filePath()), item->filePath());
    QStringList missing;
    QSet<QString> seen;
    for (const auto& line : model.TimeLine) {
        for (const auto& rec : line->MaterialList) {
            if (!rec->FilePath.startsWith(QLatin1Char('?')))
                continue;
            QString relative = rec->FilePath.mid(1);
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (QFileInfo(archiveDirectory + QLatin1Char('/') + relative).isFile() || seen.contains(relative))
                continue;
            seen.insert(relative);
            // Items without a file of their own have nothing to copy.
            const QString copyName = QFileInfo(relative).fileName();
            if (sourceOfCopy.contains(copyName))
                missing.append(QDir::toNativeSeparators(sourceOfCopy.value(copyName)));
        }
    }
    return missing;
}

// The files of items that are away: the archive cannot hold a copy of them.
QStringList awayFiles(const KFProjectArchiving::MaterialDic& items)
{
    QStringList away;
    for (const auto& list : items)
        for (const auto& item : list)
            if (item && item->isOffline() && !item->filePath().isEmpty()) {
                const QString file = QDir::toNativeSeparators(item->filePath());
                if (!away.contains(file))
                    away.append(file);
            }
    return away;
}

} // namespace

QString KFProjectArchiving::archiveName(const QString& zipPath)
{
    return QFileInfo(zipPath).completeBaseName();
}

void KFProjectArchiving::setArchiveZipFile(const QString& zipPath)
{
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setArchiveZipFile(zipPath);
    const QFileInfo info(zipPath);
    pm.setArchivePVEFile(info.dir().filePath(archiveName(zipPath) + QStringLiteral(".pve")));
    pm.setArchiveDirectory(QString());
}

KFArchiveResult KFProjectArchiving::archivePVEToZipFile(const QString& zipFile, const CategoryList& rows,
                                                        const MaterialDic& items, const ProgressBlock& progress,
                                                        const CancelCheck& cancelled, const QSize& screen)
{
    RunningArchive running;
    std::lock_guard archiveLock(g_archiveMutex);
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setIsCancelArchive(false);

    KFArchiveResult result;
    result.zipFile = zipFile.isEmpty() ? pm.archiveZipFile() : zipFile;
    auto fail = [&result](const QString& message) {
        result.ok = false;
        result.errorMessage = message;
        return result;
    };
    auto isCancelled = [&pm, &cancelled] { return pm.isCancelArchive() || (cancelled && cancelled()); };
    auto cancel = [&result] {
        result.ok = false;
        result.cancelled = true;
        return result;
    };

    const QString name = archiveName(result.zipFile);
    if (result.zipFile.isEmpty() || name.isEmpty())
        return fail(tr("No archive file was chosen."));
    const QFileInfo zipInfo(result.zipFile);
    if (zipInfo.isDir())
        return fail(tr("%1 is a folder; choose a file name for the archive.").arg(QDir::toNativeSeparators(result.zipFile)));
    const QDir zipFolder = zipInfo.absoluteDir();
    if (!zipFolder.exists())
        return fail(tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(zipFolder.path())));
    // A step that fails for want of space says so, and that an archive at the
    // chosen path stays as it was (the zip replaces it only when finished).
    const bool zipExisted = zipInfo.isFile();
    auto failOnDisk = [&](const QString& message, qint64 needed) {
        if (!AtomicFile::lacksSpaceFor(zipFolder.path(), needed))
            return fail(message);
        const QString shown = QDir::toNativeSeparators(result.zipFile);
        return fail(zipExisted ? tr("The disk is full: the archive %1 could not be written. The archive that was "
                                    "there is kept as it was.").arg(shown)
                               : tr("The disk is full: the archive %1 could not be written. Nothing was written "
                                    "there.").arg(shown));
    };

    // What archives and exports killed midway left goes first, here and wherever they
    // ran: a copy of every media file, and on a full disk the room this one needs. A run
    // still at work holds its own.
    RunFolder::removeAbandoned(zipFolder.path(), WorkPlaces::isArchiveStaging);
    WorkPlaces::sweep();
    WorkPlaces::note(zipFolder.path());
    // Staging beside the zip keeps the final rename on one file system.
    RunFolder::Folder stage(zipFolder.filePath(WorkPlaces::archiveStagingTemplate(name)));
    if (!stage.isValid())
        return fail(tr("No working folder could be made beside %1: %2")
                        .arg(QDir::toNativeSeparators(result.zipFile), stage.errorString()));
    const QString archiveDirectory = stage.filePath(name);
    if (!QDir().mkpath(archiveDirectory + QStringLiteral("/Material")))
        return fail(tr("No working folder could be made beside %1.").arg(QDir::toNativeSeparators(result.zipFile)));
    ArchiveDirectoryScope scope(archiveDirectory);

    // 0 to 50 %: the item mapping copies each local file and reports per item,
    // on a counter of this archive's own.
    int64_t count = 0;
    for (qsizetype i = 0; i < rows.size(); ++i)
        count += items.value(QString::number(i)).size();
    MappingProgress run(count);
    ProjectFileWriter::Header header = ProjectFileWriter::headerFromProjectManager(true);
    header.screen = screen;
    const KFProjectModelPtr model = KFProjectSaving::buildProjectModel(header, rows, items, progress, &run);
    if (isCancelled())
        return cancel();

    const QStringList missing = missingCopies(*model, archiveDirectory, items);
    if (!missing.isEmpty()) {
        qint64 smallest = -1;
        for (const QString& file : missing)
            smallest = smallest < 0 ? QFileInfo(file).size() : std::min(smallest, QFileInfo(file).size());
        return failOnDisk(tr("These media files could not be copied into the archive:\n%1").arg(missing.join(QLatin1Char('\n'))),
                          smallest);
    }

    QString error;
    if (!ProjectFileWriter::writeFile(archiveDirectory + QLatin1Char('/') + name + QStringLiteral(".pve"), *model, &error))
        return failOnDisk(error, 0);

    // 50 to 100 %: one step per zip entry; the zip lands beside the folder.
    auto zipProgress = [&progress](double p) {
        if (progress)
            progress(0.5 + 0.5 * p);
    };
    const bool zipped = UnpackUtil::createZipFileWithDirectory(archiveDirectory, zipProgress, isCancelled);
    if (isCancelled())
        return cancel();
    // The zip's partial file is gone by now: what it lacked is told by what it had to hold.
    if (!zipped)
        return failOnDisk(tr("The archive %1 could not be written.").arg(QDir::toNativeSeparators(result.zipFile)),
                          bytesUnder(archiveDirectory));

    std::error_code ec;
    std::filesystem::rename(std::filesystem::path((archiveDirectory + QStringLiteral(".zip")).toStdString()),
                            std::filesystem::path(zipInfo.absoluteFilePath().toStdString()), ec);
    if (ec)
        return fail(tr("The archive could not be put at %1: %2")
                        .arg(QDir::toNativeSeparators(result.zipFile), QString::fromStdString(ec.message())));

    // A copy elsewhere: the project's own file was not written, so its changed
    // mark stays as it is.
    result.ok = true;
    result.leftOut = awayFiles(items);
    return result;
}

bool KFProjectArchiving::isRunning()
{
    return g_archivesRunning.load() > 0;
}
