#include "MaterialPackage.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "MaterialThumbnail.h"
#include "NetManager.h"
#include "SourceMaterialType.h"
#include "UnpackUtil.h"
#include "VEMediaHelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace MaterialPackage {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("MaterialPackage", text);
}

bool isMedia(const QString& path)
{
    const QString ext = kf::extensionOfPath(path);
    return ext.size() >= 2
           && (kf::extensionInList(ext, kf::KFImageExtensions) || kf::extensionInList(ext, kf::KFVideoExtensions)
               || kf::extensionInList(ext, kf::KFAudioExtensions));
}

bool isPicture(const QString& path)
{
    const QString ext = kf::extensionOfPath(path);
    return ext.size() >= 2 && kf::extensionInList(ext, kf::KFImageExtensions);
}

QString md5OfFile(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The sentence for a failed transfer, with the server's own words when it sent some.
QString transferFailure(const NetManager::DownloadResult& r)
{
    if (r.serverMessage.isEmpty())
        return tr("Download failed (%1).").arg(r.error);
    return tr("Download failed (%1). The server said: %2").arg(r.error, r.serverMessage);
}

} // namespace

QString escapedAddress(const QString& address)
{
    // The tolerant parse escapes spaces and characters outside ASCII and keeps the
    // escapes a server already wrote ("%E5" stays, a lone "%" becomes "%25"):
    // escaping the text byte by byte would turn a served "%E5" into "%25E5".
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return QString::fromUtf8(QUrl::toPercentEncoding(address, ":/?&=#+;,@!$'()*[]~"));
    return QString::fromUtf8(url.toEncoded());
}

QString unusableMainFile(const QString& path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return tr("the package holds no file this material can use");
    if (fi.size() == 0)
        return tr("the package's main file is empty");
    VEMediaHelper::Facts facts;
    if (isMedia(path) && !VEMediaHelper::probe(path, &facts))
        return tr("the package's main file cannot be read");
    return QString();
}

QString incompleteFile(const QString& path)
{
    if (isPicture(path)) {
        QImageReader reader(path);
        return reader.read().isNull() ? tr("the picture is cut short or damaged") : QString();
    }
    VEMediaHelper::Facts facts;
    if (!VEMediaHelper::probe(path, &facts) || facts.duration <= 0)
        return tr("the file is cut short or damaged");
    // Without a length from the server, the stated length and bit rates tell how many
    // bytes a whole file holds; a file cut short keeps the length its header states.
    const double bitRate = double(std::max(0, facts.audio.bitRate)) + double(std::max(0, facts.video.bitRate));
    const double expected = bitRate / 8.0 * double(facts.duration) / 1e6;
    const qint64 size = QFileInfo(path).size();
    if (expected > 0 && double(size) < 0.9 * expected)
        return tr("the file is cut short (%1 of about %2 KB)").arg(size / 1024).arg(qint64(expected / 1024));
    return QString();
}

double lengthTolerance(double statedSeconds)
{
    return std::max(0.6, 0.03 * statedSeconds);
}

QString catalogueMismatch(const QString& path, const MaterialFileFacts& facts)
{
    const qint64 size = QFileInfo(path).size();
    if (facts.file_size > 0 && size != facts.file_size)
        return tr("the file has %1 bytes where the catalogue states %2").arg(size).arg(facts.file_size);
    if (!facts.file_md5.isEmpty() && md5OfFile(path) != facts.file_md5)
        return tr("the file's checksum differs from the catalogue's");
    if (facts.duration > 0 && isMedia(path) && !isPicture(path)) {
        VEMediaHelper::Facts probed;
        if (!VEMediaHelper::probe(path, &probed) || probed.duration <= 0)
            return tr("the file is cut short or damaged");
        const double seconds = double(probed.duration) / 1e6;
        if (std::abs(seconds - facts.duration) > lengthTolerance(facts.duration))
            return tr("the file lasts %1 s where the catalogue states %2 s")
                .arg(seconds, 0, 'f', 2)
                .arg(facts.duration, 0, 'f', 2);
    }
    return QString();
}

bool download(const MaterialItemModelPtr& record, const QString& fileName, Done done)
{
    if (!record || record->file_package.isEmpty())
        return false;
    const QString folder = record->itemFolder(KFFileManager::sharedManager().netMaterialPath());
    if (folder.isEmpty() || !KFFileManager::createDirectoryAtPath(folder))
        return false;
    const QString url = escapedAddress(record->file_package);
    if (NetManager::isDownloading(NetManager::localPathForDownload(url, folder, fileName)))
        return false;
    auto fail = [record, done](const QString& message) {
        record->downloadMessage = message;
        done(false, message);  // not cached; the next click tries again
    };
    NetManager::download(url, folder, fileName, nullptr, [record, done, fail](const NetManager::DownloadResult& r) {
        if (!r.ok || r.path.isEmpty()) {
            fail(transferFailure(r));
            return;
        }
        KFFileManager& fm = KFFileManager::sharedManager();
        QString mainFile = r.path;
        const MaterialFileFacts& stated = record->fileFacts;
        const bool zip = QFileInfo(r.path).fileName().contains(QLatin1String("zip"));
        // The catalogue's size and checksum are of the file as served; its length is of the
        // sound or video itself, so it is checked on a plain file only.
        MaterialFileFacts served = stated;
        if (zip)
            served.duration = 0;
        if (const QString why = catalogueMismatch(r.path, served); !why.isEmpty()) {
            QFile::remove(r.path);
            fail(tr("Download failed: %1.").arg(why));
            return;
        }
        if (zip) {
            QString error;
            if (UnpackUtil::unzipArchiveWithFilePath(r.path, &error).isEmpty()) {
                QFile::remove(r.path);
                fail(tr("The package was refused (%1).").arg(error));
                return;
            }
            mainFile = fm.getMaterialItemFilePath(record->cacheName(), record->categoryName,
                                                  int64_t(record->materialType()));
            const QString why = unusableMainFile(mainFile);
            if (!why.isEmpty()) {
                // What was unpacked cannot serve: none of it stays to pass for a download.
                fm.removeMaterialItem(record->cacheName(), record->categoryName);
                fail(tr("Download failed: %1.").arg(why));
                return;
            }
        } else {
            QString why = unusableMainFile(mainFile);
            // A plain file that neither the server's length nor any fact of the catalogue
            // describes cannot be told from one cut short: a constant-rate mp3 without a
            // header of its length just reads shorter. It is not kept.
            if (why.isEmpty() && !r.lengthAnnounced && stated.isEmpty())
                why = tr("neither the server nor the catalogue states the file's size, so a download "
                         "cut short cannot be told from a whole one");
            // Only a length is stated: the estimate from the file's own stated length and
            // bit rates catches a file whose header states the whole length.
            if (why.isEmpty() && !r.lengthAnnounced && !stated.statesBytes() && isMedia(mainFile))
                why = incompleteFile(mainFile);
            if (!why.isEmpty()) {
                QFile::remove(mainFile);
                fail(tr("Download failed: %1.").arg(why));
                return;
            }
        }
        record->materialItemPath = mainFile;
        record->downloadMessage.clear();
        // The package's update time (which tells a later showing whether it is still
        // the server's) and its thumbnail are written beside it before the tile counts
        // it as cached. A thumbnail the tile has not fetched yet is fetched now: an item
        // takes its cover and its size from it when it is added, so it must be there
        // then, not whenever the tile's own fetch ends.
        const QString item = record->cacheName();
        const QString category = record->categoryName;
        const QString time = record->update_time;
        const auto snapshot = std::make_shared<const MaterialItemModel>(*record);  // the pool reads its own copy
        dispatch::backgroundAsync(
            [item, category, time, snapshot] {
                if (!time.isEmpty())
                    KFFileManager::sharedManager().saveMaterialItem(item, category, time.toStdString());
                return MaterialThumbnail::keepInFolder(snapshot);
            },
            [record, done](bool hasThumbnail) {
                if (hasThumbnail || !MaterialThumbnail::isFetchable(record->file_thumb)) {
                    done(true, QString());
                    return;
                }
                // Done whether or not a picture came: the package itself is whole.
                MaterialThumbnail::fetch(record, qApp, [done](const QImage&) { done(true, QString()); });
            });
    });
    return true;
}

bool download(const MaterialItemModelPtr& record, const QString& fileName, std::function<void(bool ok)> done)
{
    return download(record, fileName, Done([done](bool ok, const QString&) {
                        if (done)
                            done(ok);
                    }));
}

} // namespace MaterialPackage
