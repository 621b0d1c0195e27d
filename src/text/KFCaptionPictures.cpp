/*
 * Gathers the picture paths that caption layers name and deletes files of the caption folder by
 * comparing them with such a set. Both sides are turned into absolute paths before they meet,
 * because the comparison is plain string equality. Every deletion starts from or is checked
 * against a fresh listing of the folder, so a path elsewhere is never removed.
 */
#include "KFCaptionPictures.h"

#include "KFFileManager.h"
#include "KFSubtitleModels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace KFCaptionPictures {

namespace {

void add(const QString& path, QSet<QString>& inUse)
{
    if (!path.isEmpty())
        inUse.insert(QFileInfo(path).absoluteFilePath());
}

} // namespace

void collect(const KFTrackMaterialModel::SubtitleList& layers, QSet<QString>& inUse)
{
    for (const auto& layer : layers) {
        if (!layer)
            continue;
        add(layer->filePath, inUse);
        add(layer->captionPath, inUse);
    }
}

void collect(const KFTrackMaterialModel& item, QSet<QString>& inUse)
{
    collect(item.subtitleArray(), inUse);
}

QSet<QString> picturesOnDisk()
{
    QSet<QString> out;
    const QString folder = KFFileManager::sharedManager().subtitlesImagePath();
    // QDir takes an empty path as the working directory, whose PNG files would then count as
    // caption pictures and could be deleted.
    if (folder.isEmpty())
        return out;
    const QDir dir(folder);
    // Lists PNG files directly in the folder; subfolders are not searched.
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.png")}, QDir::Files))
        out.insert(f.absoluteFilePath());
    return out;
}

void remove(const QSet<QString>& pictures)
{
    const QSet<QString> onDisk = picturesOnDisk();
    for (const QString& path : pictures)
        if (onDisk.contains(path))
            QFile::remove(path);
}

namespace {

int removeUnusedOf(const QSet<QString>& onDisk, const QSet<QString>& inUse)
{
    int removed = 0;
    // A file that cannot be deleted is left out of the count.
    for (const QString& path : onDisk)
        if (!inUse.contains(path) && QFile::remove(path))
            ++removed;
    return removed;
}

} // namespace

int removeUnused(const QSet<QString>& inUse)
{
    return removeUnusedOf(picturesOnDisk(), inUse);
}

int removeUnused(const std::function<QSet<QString>()>& inUse)
{
    // The folder is listed before inUse runs, so a picture written while the names are gathered is
    // not in the list and survives.
    const QSet<QString> onDisk = picturesOnDisk();
    return onDisk.isEmpty() ? 0 : removeUnusedOf(onDisk, inUse());
}

} // namespace KFCaptionPictures
