#include "CatalogueCache.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "NetManager.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

using nlohmann::json;

namespace CatalogueCache {
namespace {

// Shared, so that taking a value under the lock never copies a list of thousands.
struct Waiting {
    std::shared_ptr<const json> value;
    quint64 version = 0;
};

struct Store {
    dispatch::SerialQueue queue;
    QMutex mutex;
    QHash<QString, Waiting> waiting;  // by file path: the last value asked for, not yet on disk
    quint64 versions = 0;
};

Store& store()
{
    static Store s;
    return s;
}

// The file's path in the kind's folder, or empty when a name could leave it.
QString pathOf(const QString& category, const QString& fileName)
{
    const KFFileManager& fm = KFFileManager::sharedManager();
    if (!KFFileManager::isSafeName(fileName) || (!category.isEmpty() && !KFFileManager::isSafeName(category)))
        return QString();
    const QString folder = category.isEmpty() ? fm.netMaterialPath() : fm.netMaterialPath() + QLatin1Char('/') + category;
    return folder + QLatin1Char('/') + fileName;
}

// Queues the write of what waits for the path; once written, a value that came
// meanwhile is queued in turn.
void queueWrite(const QString& category, const QString& fileName, const QString& path)
{
    store().queue.async([category, fileName, path] {
        Store& s = store();
        Waiting w;
        {
            QMutexLocker lock(&s.mutex);
            w = s.waiting.value(path);
        }
        if (w.value)
            KFFileManager::sharedManager().saveMaterialCategory(category, *w.value, fileName);
        bool newer = false;
        {
            QMutexLocker lock(&s.mutex);
            newer = s.waiting.value(path).version != w.version;
            if (!newer)
                s.waiting.remove(path);
        }
        if (newer)
            queueWrite(category, fileName, path);
    });
}

} // namespace

void save(const QString& category, const QString& fileName, json value)
{
    const QString path = pathOf(category, fileName);
    if (path.isEmpty())
        return;
    Store& s = store();
    {
        QMutexLocker lock(&s.mutex);
        const bool queued = s.waiting.contains(path);
        s.waiting[path] = {std::make_shared<const json>(std::move(value)), ++s.versions};
        if (queued)
            return;  // the write queued already takes the new value
    }
    queueWrite(category, fileName, path);
}

json read(const QString& category, const QString& fileName)
{
    const QString path = pathOf(category, fileName);
    if (path.isEmpty())
        return json::object();
    std::shared_ptr<const json> waiting;
    {
        Store& s = store();
        QMutexLocker lock(&s.mutex);
        waiting = s.waiting.value(path).value;
    }
    if (waiting)
        return waiting->is_object() ? *waiting : json::object();
    return KFFileManager::readDictionaryFromJsonFile(path);
}

void readList(const QString& category, const QString& fileName, qsizetype limit, std::function<void(json)> done,
              QObject* context)
{
    const QString path = pathOf(category, fileName);
    store().queue.async(
        [path, limit] {
            if (path.isEmpty())
                return json::object();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return json::object();
            json value = NetManager::parseJson(file.readAll(), limit);
            return value.is_object() ? value : json::object();
        },
        [done](json value) {
            if (done)
                done(std::move(value));
        },
        context);
}

bool waitForDone(int ms)
{
    return store().queue.waitForDone(ms);
}

} // namespace CatalogueCache
