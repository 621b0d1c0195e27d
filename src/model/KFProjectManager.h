#pragma once
// The open project: its file, picture shape, the rows and items of the project
// last loaded (handed to the timeline once), timeline length and playhead at
// the last save, the changed flag, and the progress and cancel state of a
// running load or archive.
//
// One instance per process (sharedManager()). The load and archive run on a
// background thread and write the counters, cancel flags and the hand-over
// lists from there while the main thread shows their progress: the flags and
// counters are atomic and every other field is guarded by a lock (getters
// answer copies).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class KFProjectModel;
class KFTrackCategoryModel;
class KFTrackMaterialModel;

// Picture shape codes.
using KFAspectRationType = int64_t;
enum : KFAspectRationType {
    KFAspectRationTypeNone = -1,   // 1.0, ""
    KFAspectRationType16x9 = 0,    // "16:9"
    KFAspectRationType9x16 = 1,    // "9:16"
    KFAspectRationType4x3 = 2,     // "4:3"
    KFAspectRationType3x4 = 3,     // "3:4"
    KFAspectRationType1x1 = 4,     // "1:1"
    KFAspectRationType6x7 = 5,     // "6:7"
};

class KFProjectManager {
public:
    using ProjectModelPtr = std::shared_ptr<KFProjectModel>;
    using CategoryList = QList<std::shared_ptr<KFTrackCategoryModel>>;
    using MaterialList = QList<std::shared_ptr<KFTrackMaterialModel>>;
    // Key: decimal row index in categoryArray ("0" = first row).
    using MaterialDic = QMap<QString, MaterialList>;

    static KFProjectManager& sharedManager();

    // The width-to-height value and label of a known shape code; false for an unknown code.
    static bool aspectRationInfo(KFAspectRationType type, double* value, QString* label);

    KFProjectManager();
    KFProjectManager(const KFProjectManager&) = delete;
    KFProjectManager& operator=(const KFProjectManager&) = delete;

    QString projectFile() const;
    void setProjectFile(const QString& path);

    ProjectModelPtr projectModel() const;
    void setProjectModel(ProjectModelPtr model);

    // The header keys of the open project's file that this version does not
    // know, written back by every save, draft and archive of the project (the
    // file's form, see KFPVEUnknownKeys); none for a new project.
    QList<QByteArray> unknownHeaderKeys() const;
    void setUnknownHeaderKeys(const QList<QByteArray>& keys);

    // Stores the code; a known code also sets the value and label, an unknown
    // one leaves them as they were.
    KFAspectRationType aspectRationType() const;
    void setAspectRationType(KFAspectRationType type);
    double aspectRationValue() const;  // 0.0 until a known shape is set
    void setAspectRationValue(double value);
    QString aspectRationString() const;  // null until a known shape is set
    void setAspectRationString(const QString& label);

    CategoryList categoryArray() const;
    void setCategoryArray(const CategoryList& rows);
    MaterialDic materialArrayDic() const;
    // The rows' keys in the order the composition stacks them, bottom first:
    // numbers ascending, other keys after them, by text.
    static QStringList rowOrder(const MaterialDic& rows);
    void setMaterialArrayDic(const MaterialDic& items);

    int64_t totalTime() const;  // microseconds
    void setTotalTime(int64_t us);
    int64_t seekTime() const;  // microseconds
    void setSeekTime(int64_t us);

    // Whether the project differs from its file. While the timeline's host is up
    // this is worked out from the project itself (ProjectMark); the flag set by
    // hand below is then only a hint that wakes that comparison. Without it (a
    // program with models but no timeline) the hint is all there is.
    bool isProjectChanged() const
    {
        const int derived = m_derivedChanged.load();
        return derived < 0 ? m_isProjectChanged.load() : derived > 0;
    }
    // The hint: something may have changed (true), or a state taken back (false).
    void setIsProjectChanged(bool changed);
    // The worked-out answer, or none while no comparison is in charge (ProjectMark).
    void setDerivedChanged(std::optional<bool> changed)
    {
        m_derivedChanged.store(changed ? int(*changed) : -1);
    }
    bool isCancelOpen() const { return m_isCancelOpen.load(); }
    void setIsCancelOpen(bool cancel) { m_isCancelOpen.store(cancel); }
    bool isCancelArchive() const { return m_isCancelArchive.load(); }
    void setIsCancelArchive(bool cancel) { m_isCancelArchive.store(cancel); }
    int64_t materialCount() const { return m_materialCount.load(); }
    void setMaterialCount(int64_t count) { m_materialCount.store(count); }
    int64_t progressCount() const { return m_progressCount.load(); }
    void setProgressCount(int64_t count) { m_progressCount.store(count); }
    // Adds one to progressCount and answers the new value.
    int64_t incrementProgressCount() { return m_progressCount.fetch_add(1) + 1; }

    QString archiveZipFile() const;
    void setArchiveZipFile(const QString& path);
    QString archiveDirectory() const;
    void setArchiveDirectory(const QString& path);
    QString archivePVEFile() const;
    void setArchivePVEFile(const QString& path);

private:
    mutable std::mutex m_mutex;
    QString m_projectFile;
    ProjectModelPtr m_projectModel;
    QList<QByteArray> m_unknownHeaderKeys;
    KFAspectRationType m_aspectRationType = 0;
    double m_aspectRationValue = 0.0;
    QString m_aspectRationString;
    CategoryList m_categoryArray;
    MaterialDic m_materialArrayDic;
    int64_t m_totalTime = 0;
    int64_t m_seekTime = 0;
    QString m_archiveZipFile;
    QString m_archiveDirectory;
    QString m_archivePVEFile;

    std::atomic<bool> m_isProjectChanged{false};
    std::atomic<int> m_derivedChanged{-1}; // -1: none, else 0 or 1
    std::atomic<bool> m_isCancelOpen{false};
    std::atomic<bool> m_isCancelArchive{false};
    std::atomic<int64_t> m_materialCount{0};
    std::atomic<int64_t> m_progressCount{0};
};
