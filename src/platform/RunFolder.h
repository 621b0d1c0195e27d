#pragma once
// Working folders that belong to one running process: a lock on a file in the folder
// is held for as long as the process lives (the system lets go of it however the
// process ends, SIGKILL included). A folder whose lock nobody holds was left by a run
// that is over, and can go; one whose lock is held belongs to a run still at work,
// in this process or in another, and is never touched.

#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace RunFolder {

// A fresh folder made from `templatePath` (its last six places "XXXXXX", as for a
// QTemporaryDir), held by this run until it is removed. Removed with what it holds
// when destroyed.
class Folder
{
public:
    explicit Folder(const QString& templatePath);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool isValid() const;
    QString errorString() const;
    // Empty when the folder could not be made.
    QString path() const;
    QString filePath(const QString& name) const;
    // Removes the folder now and lets go of it.
    void remove();

private:
    QTemporaryDir m_dir;
    int m_lock = -1;
};

// Removes the folders in `dir` whose names `isRunFolder` accepts and whose run is over.
// A folder without the lock file (not one of these, or one whose run is just making
// it) is kept. Answers how many were removed.
int removeAbandoned(const QString& dir, const std::function<bool(const QString& name)>& isRunFolder);

} // namespace RunFolder
