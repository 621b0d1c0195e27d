#pragma once
// The project-changed rule of the clip models: the marking setters set
// KFProjectManager's changed flag; copies and record readers keep it as it was.
// The flag is the open project's: the project model hands over how to read and
// write it (ProjectChangedFlag) when it is linked in. The engine-side models
// sit below the project model and reach the flag only through that hand-over.
#include <nlohmann/json.hpp>

#include <memory>

class VEAudio;
class VEMedia;

namespace ve {

// How to read and write the open project's changed flag.
struct ProjectChangedFlag {
    bool (*get)() = nullptr;
    void (*set)(bool changed) = nullptr;
};
// Installs the flag the rule below works on; answers true (so that a static
// initialiser can install it). Until one is installed nothing is marked.
bool useProjectChangedFlag(ProjectChangedFlag flag);

// Sets the open project's changed flag (whatever it was before).
void markProjectChanged();
// The open project's changed flag as it is now.
bool projectChanged();
// Clears the flag again, for an edit taken back whole (a cancelled visit
// that found the project unchanged).
void clearProjectChanged();

// What a save keeps of a clip's media or audio, for telling whether an edit
// changed the project: values the file does not tell apart compare equal (the
// box's place in the preview's own points is the view's; a blend mode never
// chosen is saved as the plain mode).
nlohmann::json storedValues(const std::shared_ptr<VEMedia>& media);
nlohmann::json storedValues(const std::shared_ptr<VEAudio>& audio);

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
