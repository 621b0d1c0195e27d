// The header facts of a save from the open project; apart from the writer so
// that the writer needs nothing of the open-project state.
#include "KFProjectManager.h"
#include "ProjectFileWriter.h"

namespace ProjectFileWriter {

Header headerFromProjectManager(bool isArchive)
{
    const KFProjectManager& manager = KFProjectManager::sharedManager();
    Header h;
    h.aspectRationType = manager.aspectRationType();
    h.totalTime = manager.totalTime();
    h.seekTime = manager.seekTime();
    h.isArchive = isArchive;
    return h;
}

} // namespace ProjectFileWriter
