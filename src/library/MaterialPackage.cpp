#include "MaterialPackage.h"

#include "KFFileManager.h"
#include "NetManager.h"
#include "UnpackUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace MaterialPackage {

QString escapedAddress(const QString& address)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(address, ":/?&=%#+;,@!$'()*[]~"));
}

bool download(const MaterialItemModelPtr& record, const QString& fileName, std::function<void(bool ok)> done)
{
    if (!record || record->file_package.isEmpty())
        return false;
    const QString folder = record->itemFolder(KFFileManager::sharedManager().netMaterialPath());
    if (folder.isEmpty() || !KFFileManager::createDirectoryAtPath(folder))
        return false;
    const QString url = escapedAddress(record->file_package);
    if (NetManager::isDownloading(NetManager::localPathForDownload(url, folder, fileName)))
        return false;
    NetManager::downloadFile(url, folder, fileName, nullptr,
                             [record, done](const QString& path, bool ok, const QString&) {
                                 if (!ok || path.isEmpty()) {
                                     done(false);  // not cached; the next click tries again
                                     return;
                                 }
                                 if (QFileInfo(path).fileName().contains(QLatin1String("zip"))) {
                                     if (UnpackUtil::unzipArchiveWithFilePath(path).isEmpty()) {
                                         QFile::remove(path);
                                         done(false);
                                         return;
                                     }
                                     record->materialItemPath = KFFileManager::sharedManager().getMaterialItemFilePath(
                                         record->cacheName(), record->categoryName, int64_t(record->materialType()));
                                 } else {
                                     record->materialItemPath = path;
                                 }
                                 done(true);
                             });
    return true;
}

} // namespace MaterialPackage
