/*
 * Implements the KFProjectOperations interface on top of the real project model. The object holds
 * no project data: rows, items and paths arrive as arguments, and the only state is the pointer to
 * the archive window shared by runArchive() and closeArchiveWindow().
 */
#pragma once
// The project operations of the application: the model's opening, saving,
// draft, clearing and archiving, with their loading and archive windows.

#include "KFProjectOperations.h"

#include <QPointer>

class KFArchiveProgressWindowController;

class KFDefaultProjectOperations : public KFProjectOperations {
public:
    QString draftFilePath() override;
    bool openFile(const QString& path, QString* errorMessage) override;
    bool openDraftFile(QString* errorMessage) override;
    bool openFileWithProgress(QWidget* parent, const QString& path, QString* errorMessage,
                              bool* cancelled) override;
    bool deleteDraftFile() override;
    void clearProjectData() override;
    // Default arguments follow the type used for the call, so this null applies to calls through
    // this class and not to those through the base.
    bool saveProjectToFile(const QString& path, const KFProjectManager::CategoryList& rows,
                           const KFProjectManager::MaterialDic& items, QString* errorMessage,
                           QByteArray* markText = nullptr) override;
    bool saveDraft(const KFProjectManager::CategoryList& rows,
                   const KFProjectManager::MaterialDic& items) override;
    void saveDraftInBackground(const KFProjectManager::CategoryList& rows, const KFProjectManager::MaterialDic& items,
                               std::function<void(bool)> done, QObject* context) override;
    // Unlike the overload above it can refuse: a null model returns false.
    bool saveDraftInBackground(std::shared_ptr<const KFProjectModel> formed, std::function<void(bool)> done,
                               QObject* context) override;
    void prepareDraft(int items) override;
    void runOpenProgress(QWidget* parent, std::function<void()> completed,
                         std::function<void()> canceled) override;
    void runArchive(QWidget* parent, const KFProjectManager::CategoryList& rows,
                    const KFProjectManager::MaterialDic& items) override;
    void closeArchiveWindow() override;

private:
    // Turns null by itself when the window is destroyed, for instance along with its parent, so
    // closeArchiveWindow() never touches a deleted window.
    QPointer<KFArchiveProgressWindowController> m_archiveWindow;
};
