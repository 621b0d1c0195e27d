#pragma once
// The project operations the shell and the timeline call: opening a project
// file, the draft, saving, archiving and clearing. One implementation is
// installed for the process (KFProjectOperations::setShared); tests install
// their own. Header only, so that the panels of other folders can call it
// without linking the shell.

#include "KFProjectManager.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

class KFProjectOperations {
public:
    virtual ~KFProjectOperations() = default;

    // The draft file's path when that file exists, else "".
    virtual QString draftFilePath() = 0;
    // Reads a project file into KFProjectManager (path, record tree, shape).
    // False, with a message for the user, when the file cannot be read; the
    // open project is then left as it was.
    virtual bool openFile(const QString& path, QString* errorMessage) = 0;
    // openFile with the draft when it exists; false when there is none.
    virtual bool openDraftFile(QString* errorMessage) = 0;
    // openFile behind the loading window over `parent` (none at start-up): the
    // file is read on a background thread while the window shows a moving bar
    // and "取消". Cancel, or quitting, stops the read at once and answers false
    // with *cancelled set and no message.
    virtual bool openFileWithProgress(QWidget* parent, const QString& path, QString* errorMessage,
                                      bool* cancelled)
    {
        (void)parent;
        if (cancelled)
            *cancelled = false;
        return openFile(path, errorMessage);
    }
    // Deletes the draft files; true when the draft folder exists.
    virtual bool deleteDraftFile() = 0;
    // Forgets the open project: no file, no rows or items, no draft, the
    // preview composition's scenes and captions cleared.
    virtual void clearProjectData() = 0;

    // Writes the project file from the timeline's rows and items. False, with
    // a message for the user, when the file could not be written. When asked,
    // hands back the text the changed mark compares of what was written
    // (ProjectMark::markText).
    virtual bool saveProjectToFile(const QString& path, const KFProjectManager::CategoryList& rows,
                                   const KFProjectManager::MaterialDic& items,
                                   QString* errorMessage, QByteArray* markText = nullptr) = 0;
    // Rewrites the draft from the timeline's rows and items.
    virtual bool saveDraft(const KFProjectManager::CategoryList& rows,
                           const KFProjectManager::MaterialDic& items) = 0;
    // The same with only a snapshot of the rows and items taken here: the file
    // is written off the main thread and `done` learns on the main thread
    // whether it was (never once `context` has gone, nor when a later write or
    // deletion of the draft took its place).
    virtual void saveDraftInBackground(const KFProjectManager::CategoryList& rows,
                                       const KFProjectManager::MaterialDic& items, std::function<void(bool)> done,
                                       QObject* context)
    {
        (void)context;
        const bool ok = saveDraft(rows, items);
        if (done)
            done(ok);
    }

    // The same from the project record the changed mark formed of the timeline as
    // it is now (ProjectMark::settledModel), so that nothing is read on the main
    // thread. False when not taken: the caller then writes from the rows and items.
    virtual bool saveDraftInBackground(std::shared_ptr<const KFProjectModel> formed, std::function<void(bool)> done,
                                       QObject* context)
    {
        (void)formed;
        (void)done;
        (void)context;
        return false;
    }

    // Prepares behind the main thread what the draft of a project of `items`
    // items needs, so that its first background write costs the main thread no
    // more than the later ones.
    virtual void prepareDraft(int items) { (void)items; }

    // Runs the modal loading window over `parent`: builds the rows and items
    // of the project read by openFile into KFProjectManager, then calls
    // `completed` (also after a cancel, once loading has returned) and, when
    // the user cancelled, `canceled` first.
    virtual void runOpenProgress(QWidget* parent, std::function<void()> completed,
                                 std::function<void()> canceled) = 0;
    // Runs the modal archive window over `parent`, zipping the project into
    // KFProjectManager::archiveZipFile().
    virtual void runArchive(QWidget* parent, const KFProjectManager::CategoryList& rows,
                            const KFProjectManager::MaterialDic& items) = 0;
    // Closes a running archive window (the main window is being replaced).
    virtual void closeArchiveWindow() {}

    // The installed implementation (never null once the shell has started).
    static KFProjectOperations* shared() { return sharedSlot(); }
    // Installs `ops` (not owned); answers the one it replaces.
    static KFProjectOperations* setShared(KFProjectOperations* ops)
    {
        KFProjectOperations* old = sharedSlot();
        sharedSlot() = ops;
        return old;
    }

private:
    static KFProjectOperations*& sharedSlot()
    {
        static KFProjectOperations* slot = nullptr;
        return slot;
    }
};
