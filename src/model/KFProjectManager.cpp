/*
 * Nearly every accessor here takes one shared mutex, copies or assigns one field and releases it,
 * so a single call is consistent but two calls in a row may see different states. Picture shapes
 * come from a fixed table, which the shape setter uses to keep code, value and label together. The
 * changed flag bypasses the mutex: it is atomic, and each store is followed by a hint to
 * ProjectMark. The clip models reach that flag through two lambdas that look up the manager only
 * when called.
 */
#include "KFProjectManager.h"

#include "ProjectMark.h"
#include "VEProjectChange.h"

#include <algorithm>

namespace {
// The clip models' setters mark this project's changed flag (see VEProjectChange.h).
[[maybe_unused]] const bool g_changedFlagHandedOver = ve::useProjectChangedFlag(
    {[] { return KFProjectManager::sharedManager().isProjectChanged(); },
     [](bool changed) { KFProjectManager::sharedManager().setIsProjectChanged(changed); }});
} // namespace

KFProjectManager& KFProjectManager::sharedManager()
{
    // Function-local statics are initialised exactly once, also under concurrent first calls.
    static KFProjectManager manager;
    return manager;
}

KFProjectManager::KFProjectManager() = default;

// The flag is stored before the hint goes out, so code that the hint runs already reads the new
// value. Clearing the flag sends the hint too.
void KFProjectManager::setIsProjectChanged(bool changed)
{
    m_isProjectChanged.store(changed);
    ProjectMark::hintChange();
}

// Either output may be null. An unknown code returns before anything is written, so the caller's
// values survive a false result.
bool KFProjectManager::aspectRationInfo(KFAspectRationType type, double* value, QString* label)
{
    double v = 0.0;
    const char* text = nullptr;
    switch (type) {
    case KFAspectRationTypeNone: v = 1.0; text = ""; break;
    // Divided in float and then widened, so the result is about 1.77777779 and does not equal 16.0
    // / 9.0 in double; an exact comparison would fail.
    case KFAspectRationType16x9: v = double(16.0f / 9.0f); text = "16:9"; break;
    case KFAspectRationType9x16: v = 0.5625; text = "9:16"; break;
    case KFAspectRationType4x3: v = double(4.0f / 3.0f); text = "4:3"; break;
    case KFAspectRationType3x4: v = 0.75; text = "3:4"; break;
    case KFAspectRationType1x1: v = 1.0; text = "1:1"; break;
    case KFAspectRationType6x7: v = double(6.0f / 7.0f); text = "6:7"; break;
    default: return false;
    }
    if (value)
        *value = v;
    if (label)
        *label = QString::fromLatin1(text);
    return true;
}

// The returned copy is made before the guard unlocks. Copied lists still share their records with
// the manager, and the mutex does not cover what those records hold.
#define KF_LOCKED_GET(expr) \
    std::lock_guard lock(m_mutex); \
    return expr
// The value is evaluated with the mutex held, and the mutex is not recursive: an expression that
// called another locked accessor would block its own thread.
#define KF_LOCKED_SET(field, value) \
    std::lock_guard lock(m_mutex); \
    field = value

QString KFProjectManager::projectFile() const { KF_LOCKED_GET(m_projectFile); }
void KFProjectManager::setProjectFile(const QString& path) { KF_LOCKED_SET(m_projectFile, path); }

KFProjectManager::ProjectModelPtr KFProjectManager::projectModel() const { KF_LOCKED_GET(m_projectModel); }
void KFProjectManager::setProjectModel(ProjectModelPtr model) { KF_LOCKED_SET(m_projectModel, std::move(model)); }
QList<QByteArray> KFProjectManager::unknownHeaderKeys() const { KF_LOCKED_GET(m_unknownHeaderKeys); }
void KFProjectManager::setUnknownHeaderKeys(const QList<QByteArray>& keys) { KF_LOCKED_SET(m_unknownHeaderKeys, keys); }

KFAspectRationType KFProjectManager::aspectRationType() const { KF_LOCKED_GET(m_aspectRationType); }

void KFProjectManager::setAspectRationType(KFAspectRationType type)
{
    double value = 0.0;
    QString label;
    // Looked up before locking, as the table needs no member. Code 2 then stores 2, 4/3 and "4:3"
    // under one lock; a following code 9 stores 9 and keeps that value and label.
    const bool known = aspectRationInfo(type, &value, &label);
    std::lock_guard lock(m_mutex);
    m_aspectRationType = type;
    if (known) {
        m_aspectRationValue = value;
        m_aspectRationString = label;
    }
}

double KFProjectManager::aspectRationValue() const { KF_LOCKED_GET(m_aspectRationValue); }
void KFProjectManager::setAspectRationValue(double value) { KF_LOCKED_SET(m_aspectRationValue, value); }
QString KFProjectManager::aspectRationString() const { KF_LOCKED_GET(m_aspectRationString); }
void KFProjectManager::setAspectRationString(const QString& label) { KF_LOCKED_SET(m_aspectRationString, label); }

KFProjectManager::CategoryList KFProjectManager::categoryArray() const { KF_LOCKED_GET(m_categoryArray); }
void KFProjectManager::setCategoryArray(const CategoryList& rows) { KF_LOCKED_SET(m_categoryArray, rows); }
KFProjectManager::MaterialDic KFProjectManager::materialArrayDic() const { KF_LOCKED_GET(m_materialArrayDic); }
void KFProjectManager::setMaterialArrayDic(const MaterialDic& items) { KF_LOCKED_SET(m_materialArrayDic, items); }

QStringList KFProjectManager::rowOrder(const MaterialDic& rows)
{
    // The map gives its keys in text order, "10" before "2"; the sort turns "10", "2", "x" into
    // "2", "10", "x".
    QStringList keys = rows.keys();
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        bool nx = false, ny = false;
        const qlonglong x = a.toLongLong(&nx), y = b.toLongLong(&ny);
        // A number too large for 64 bits fails to parse and sorts as text. Keys of equal value,
        // such as "02" and "2", keep the map's order.
        if (nx != ny)
            return nx;
        return nx ? x < y : a < b;
    });
    return keys;
}

int64_t KFProjectManager::totalTime() const { KF_LOCKED_GET(m_totalTime); }
void KFProjectManager::setTotalTime(int64_t us) { KF_LOCKED_SET(m_totalTime, us); }
int64_t KFProjectManager::seekTime() const { KF_LOCKED_GET(m_seekTime); }
void KFProjectManager::setSeekTime(int64_t us) { KF_LOCKED_SET(m_seekTime, us); }

QString KFProjectManager::archiveZipFile() const { KF_LOCKED_GET(m_archiveZipFile); }
void KFProjectManager::setArchiveZipFile(const QString& path) { KF_LOCKED_SET(m_archiveZipFile, path); }
QString KFProjectManager::archiveDirectory() const { KF_LOCKED_GET(m_archiveDirectory); }
void KFProjectManager::setArchiveDirectory(const QString& path) { KF_LOCKED_SET(m_archiveDirectory, path); }
QString KFProjectManager::archivePVEFile() const { KF_LOCKED_GET(m_archivePVEFile); }
void KFProjectManager::setArchivePVEFile(const QString& path) { KF_LOCKED_SET(m_archivePVEFile, path); }

#undef KF_LOCKED_GET
#undef KF_LOCKED_SET
