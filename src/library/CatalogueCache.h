#pragma once
// The catalogue files of the online grids ("category.json", "SaveList_<id>.json",
// "category_updatetime.json" in a kind's folder of the material cache), read and written
// off the interface thread. Writes wait in one queue and a write of a file that is
// still waiting replaces it, so a walk over many categories writes each file once
// or a few times rather than once a category; reads take their turn in the same
// queue and so see every write asked for before them.
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

namespace CatalogueCache {

// Queues the write of the kind's file (from any thread).
void save(const QString& category, const QString& fileName, nlohmann::json value);
// The file's object as the last save left it, a save still waiting included; an empty
// object when there is none. For the small files (categories, update times).
nlohmann::json read(const QString& category, const QString& fileName);
// Reads an item list in its turn, keeping at most `limit` entries of its "data" (as a
// reply of the server is kept), and hands it to `done` on the main thread unless
// `context` went meanwhile; an empty object when the file is missing or unreadable.
void readList(const QString& category, const QString& fileName, qsizetype limit,
              std::function<void(nlohmann::json)> done, QObject* context);
// Waits up to `ms` until every queued read and write is done.
bool waitForDone(int ms);

} // namespace CatalogueCache
