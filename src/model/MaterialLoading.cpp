#include "MaterialLoading.h"

#include "KFFileManager.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "MainAPI.h"

#include "NetManager.h"
#include "SourceMaterialType.h"
#include "UnpackUtil.h"

#include <rdve.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QString withSlashes(QString path)
{
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// A file in a folder of the material library ("sticker", "text"), as a saved
// record names it ("*text\\Name\\config.json") or as a full path.
bool inLibraryFolder(const QString& filePath, QLatin1String folder)
{
    const QString path = withSlashes(filePath);
    return path.startsWith(QLatin1Char('*') + folder + QLatin1Char('/'))
           || path.contains(QLatin1String("/NetMaterial/") + folder + QLatin1Char('/'));
}

// A sticker is one of the library's: a video of the user's own is never one,
// whatever its extension.
bool isLibrarySticker(const QString& filePath)
{
    return inLibraryFolder(filePath, QLatin1String("sticker"));
}

// A text template's description in the material library's text folder.
bool isTextTemplateDescription(const QString& filePath)
{
    return withSlashes(filePath).endsWith(QLatin1String("/config.json"), Qt::CaseInsensitive)
           && inLibraryFolder(filePath, QLatin1String("text"));
}

// Shared between the waiting loader and the completion on the main thread, which may
// come after the loader stopped waiting.
struct Wait {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
};

} // namespace

KFMaterialType MaterialLoading::switchTrackTypeToMaterialType(const KFPVEMaterialModel& record)
{
    return switchTrackTypeToMaterialType(record.MaterialType, record.FilePath);
}

KFMaterialType MaterialLoading::switchTrackTypeToMaterialType(uint64_t trackType, const QString& filePath,
                                                              bool movingPicture)
{
    const QString ext = kf::extensionOfPath(filePath);
    switch (trackType) {
    case KFTrackTypeMain:
        // An opening or closing title on the main track: a text clip, not a
        // video (read as one, it came back from the project as a broken clip).
        if (isTextTemplateDescription(filePath))
            return KFMaterialTypeText;
        if (isLibrarySticker(filePath))
            return KFMaterialTypeSticker;
        if (kf::extensionInList(ext, kf::KFImageExtensions))
            return KFMaterialTypeImage;
        return KFMaterialTypeVideo;
    case KFTrackTypePIP:
        if (isLibrarySticker(filePath))
            return KFMaterialTypePIPSticker;
        if (kf::extensionInList(ext, kf::KFImageExtensions))
            return KFMaterialTypePIPImage;
        if (movingPicture || kf::extensionInList(ext, kf::KFVideoExtensions))
            return KFMaterialTypePIPVideo;
        return KFMaterialTypeVideo;
    case KFTrackTypeText:
        return KFMaterialTypeTextTemplate;
    case KFTrackTypeEffect:
        return filePath.contains(QLatin1String("/effect/")) ? KFMaterialTypeFilter : KFMaterialTypeEffect;
    case KFTrackTypeOverlay:
        return KFMaterialTypeOverlay;
    case KFTrackTypeMusic:
        return KFMaterialTypeAudio;
    case 6:
        return KFMaterialTypeTransition;
    default:
        return KFMaterialTypeVideo;
    }
}

bool MaterialLoading::downPackage(const QString& url, const QString& filePath, int waitMs, CancelCheck cancelled)
{
    if (!cancelled)
        cancelled = [] { return KFProjectManager::sharedManager().isCancelOpen(); };
    const QFileInfo target(filePath);
    const QString folder = target.path();
    const QString fileName = target.fileName().section(QLatin1Char('.'), 0, 0);
    if (url.isEmpty() || filePath.isEmpty() || !KFFileManager::isSafeName(fileName)
        || !KFFileManager::createDirectoryAtPath(folder))
        return false;
    // Characters a URL may not carry are escaped; escapes already present are kept.
    const QString address = QUrl(url, QUrl::TolerantMode).toString(QUrl::FullyEncoded);

    auto wait = std::make_shared<Wait>();
    NetManager::downloadFile(address, folder, fileName, {}, [wait](const QString& path, bool ok, const QString&) {
        // Runs on the main thread: a complete zip is unpacked before the loader goes on.
        // A package that does not unpack is dropped, so that the next load fetches it
        // again instead of finding the broken one in the cache.
        if (ok && QFileInfo(path).fileName().contains(QLatin1String("zip"))
            && UnpackUtil::unzipArchiveWithFilePath(path).isEmpty())
            QFile::remove(path);
        {
            std::lock_guard<std::mutex> guard(wait->lock);
            wait->done = true;
        }
        wait->cv.notify_all();
    });

    const QDeadlineTimer deadline(waitMs);
    const bool onMainThread = QThread::currentThread() == NetManager::session()->thread();
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(wait->lock);
            if (wait->done)
                break;
            if (!onMainThread)
                wait->cv.wait_for(guard, std::chrono::milliseconds(50), [&] { return wait->done; });
            if (wait->done)
                break;
        }
        if (onMainThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (cancelled() || deadline.hasExpired())
            break;
    }
    return QFileInfo::exists(filePath);
}

namespace {
// The packages a kind's catalogue names, by item name, as one walk over its
// categories found them.
struct CatalogueWalk {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    bool answered = false;
    QHash<QString, QString> packages;
    QStringList categories;
};

void walkCategories(const std::shared_ptr<CatalogueWalk>& walk, const QString& kind, qsizetype index)
{
    auto finish = [walk](bool answered) {
        {
            std::lock_guard<std::mutex> guard(walk->lock);
            walk->answered = answered;
            walk->done = true;
        }
        walk->cv.notify_all();
    };
    if (index >= walk->categories.size()) {
        finish(true);
        return;
    }
    MainAPI::backImgAndOpeningMaterialRequest(
        MainAPI::materialParameters(kind, walk->categories.at(index)),
        [walk, kind, index](nlohmann::json reply) {
            auto data = reply.find("data");
            if (data != reply.end() && data->is_array()) {
                std::lock_guard<std::mutex> guard(walk->lock);
                for (const nlohmann::json& record : *data) {
                    if (!record.is_object())
                        continue;
                    auto n = record.find("name");
                    if (n == record.end() || !n->is_string())
                        continue;
                    for (const char* key : {"file_package", "file"}) {
                        auto v = record.find(key);
                        if (v != record.end() && v->is_string() && !v->get_ref<const std::string&>().empty()) {
                            walk->packages.insert(QString::fromStdString(n->get<std::string>()),
                                                  QString::fromStdString(v->get<std::string>()));
                            break;
                        }
                    }
                }
            }
            walkCategories(walk, kind, index + 1);
        },
        [finish](int64_t, const QString&) { finish(false); });
}

// The catalogues walked in this run, by server address and kind.
QMutex g_cataloguesLock;
QHash<QString, QHash<QString, QString>> g_catalogues;
} // namespace

MaterialLoading::CatalogueAnswer MaterialLoading::askCatalogue(const QString& kind, const QString& itemName,
                                                                int waitMs, CancelCheck cancelled)
{
    if (!cancelled)
        cancelled = [] { return KFProjectManager::sharedManager().isCancelOpen(); };
    CatalogueAnswer answer;
    const QString server = MainAPI::serverAddress();
    if (kind.isEmpty() || server.isEmpty())
        return answer;
    const QString key = server + QLatin1Char('\n') + kind;
    {
        QMutexLocker guard(&g_cataloguesLock);
        if (auto it = g_catalogues.constFind(key); it != g_catalogues.cend()) {
            answer.asked = true;
            answer.package = it->value(itemName);
            return answer;
        }
    }
    auto walk = std::make_shared<CatalogueWalk>();
    // The requests are made on the main thread, where the network session lives.
    QMetaObject::invokeMethod(
        NetManager::session(),
        [walk, kind] {
            MainAPI::backImgAndOpeningContentRequest(
                {{QStringLiteral("type"), kind}, {QStringLiteral("version"), QString::fromLatin1(MainAPI::kVersion)}},
                [walk, kind](nlohmann::json reply) {
                    auto data = reply.find("data");
                    if (data != reply.end() && data->is_array())
                        for (const nlohmann::json& c : *data) {
                            if (!c.is_object())
                                continue;
                            auto id = c.find("id");
                            if (id != c.end() && id->is_string())
                                walk->categories << QString::fromStdString(id->get<std::string>());
                            else if (id != c.end() && id->is_number_integer())
                                walk->categories << QString::number(id->get<int64_t>());
                        }
                    walkCategories(walk, kind, 0);
                },
                [walk](int64_t, const QString&) {
                    {
                        std::lock_guard<std::mutex> guard(walk->lock);
                        walk->done = true;
                    }
                    walk->cv.notify_all();
                });
        },
        Qt::AutoConnection);

    const QDeadlineTimer deadline(waitMs);
    const bool onMainThread = QThread::currentThread() == NetManager::session()->thread();
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(walk->lock);
            if (walk->done)
                break;
            if (!onMainThread)
                walk->cv.wait_for(guard, std::chrono::milliseconds(50), [&] { return walk->done; });
            if (walk->done)
                break;
        }
        if (onMainThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (cancelled() || deadline.hasExpired())
            return answer;
    }
    std::lock_guard<std::mutex> guard(walk->lock);
    if (!walk->answered) {
        // A walk that failed part of the way still names what it found.
        answer.package = walk->packages.value(itemName);
        answer.asked = !answer.package.isEmpty();
        return answer;
    }
    {
        QMutexLocker kept(&g_cataloguesLock);
        g_catalogues.insert(key, walk->packages);
    }
    answer.asked = true;
    answer.package = walk->packages.value(itemName);
    return answer;
}

bool MaterialLoading::reverseMaterialFile(const QString& source, const QString& reversePath, CancelCheck cancelled)
{
    if (!cancelled)
        cancelled = [] { return KFProjectManager::sharedManager().isCancelOpen(); };
    if (source.isEmpty() || reversePath.isEmpty() || !QFileInfo::exists(source))
        return false;
    const QFileInfo out(reversePath);
    if (!KFFileManager::createDirectoryAtPath(out.path()))
        return false;
    const QString suffix = out.suffix().isEmpty() ? QString() : QLatin1Char('.') + out.suffix();
    const QString temp = QStringLiteral("%1/.%2-%3.part%4")
                             .arg(out.path(), out.completeBaseName(),
                                  QUuid::createUuid().toString(QUuid::Id128).left(8), suffix);
    VE_REVERSE job = rdVEMediaReverseCreate();
    if (!job)
        return false;
    bool ok = rdVEMediaReverseSetInputFile(job, QFile::encodeName(source).constData()) > 0
              && rdVEMediaReverseSetOutputPath(job, QFile::encodeName(temp).constData()) > 0;
    if (ok) {
        // The engine's encode call blocks until the copy is written: it runs on a thread
        // of its own while this one watches the open's cancel, which stops the job at once.
        std::atomic<int> result{0};
        std::atomic<bool> finished{false};
        std::thread encoder([&] {
            result.store(rdVEMediaReverseEncode(job));
            finished.store(true);
        });
        bool stopped = false;
        while (!finished.load()) {
            if (!stopped && cancelled()) {
                rdVEMediaReverseStop(job);
                stopped = true;
            }
            QThread::msleep(10);
        }
        encoder.join();
        ok = !stopped && result.load() > 0;
    }
    rdVEMediaReverseClose(job);
    ok = ok && QFileInfo(temp).size() > 0
         && std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(reversePath).constData()) == 0;
    if (!ok)
        QFile::remove(temp);
    return ok;
}
