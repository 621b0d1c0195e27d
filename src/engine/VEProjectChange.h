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

} // namespace ve
