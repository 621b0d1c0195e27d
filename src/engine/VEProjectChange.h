#pragma once
// The project-changed rule of the clip models: the marking setters set
// KFProjectManager's changed flag; copies and record readers keep it as it was.

namespace ve {

// Sets the open project's changed flag (whatever it was before).
void markProjectChanged();

// Saves the changed flag when made and writes it back when destroyed, so the
// setters that run in between (a copy, a record being read) leave it as it was.
class ProjectChangedKeeper
{
public:
    ProjectChangedKeeper();
    ~ProjectChangedKeeper();
    ProjectChangedKeeper(const ProjectChangedKeeper&) = delete;
    ProjectChangedKeeper& operator=(const ProjectChangedKeeper&) = delete;

private:
    bool m_saved;
};

// While one exists, markProjectChanged does nothing on the thread that made it
// (other threads still mark). For work that builds new items off the main
// thread (probing, reading records): saving and restoring the flag there
// would undo a change the main thread marked in between.
class ProjectChangeSuppressor
{
public:
    ProjectChangeSuppressor();
    ~ProjectChangeSuppressor();
    ProjectChangeSuppressor(const ProjectChangeSuppressor&) = delete;
    ProjectChangeSuppressor& operator=(const ProjectChangeSuppressor&) = delete;
};

} // namespace ve
