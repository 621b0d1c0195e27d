#pragma once
// The folders where this program leaves working files of its own beside the user's
// files while a long write runs: the staging folder of an archive (a copy of every
// media file) and the temporary file of an export. A run killed midway leaves them
// behind, in a folder the next run may never write to again; so each folder is noted
// before the run starts, and every noted folder is swept at the next start and before
// the next archive or export, wherever it goes.
//
// A sweep takes only the program's own names (".<name>.archive-XXXXXX" folders and
// ".<name>.reelwright-<pid>-<serial>.tmp" files) and only those no running copy holds
// (their lock is free); never a file the user named.

#include <QString>

#include <functional>

namespace WorkPlaces {

// Where the noted folders are listed (one per line); none: nothing is noted or swept.
void setRegistry(const QString& file);
QString registry();

// Notes `folder` as one where a run is about to leave working files.
void note(const QString& folder);

// Removes what runs that are over left in the noted folders; a folder left with
// nothing of ours is no longer listed. Answers how many leftovers were removed.
int sweep();

// Whether `name` is the name of an archive's staging folder ("." + the archive's name
// + ".archive-" + six letters or digits), and the name of one for `archiveName`.
bool isArchiveStaging(const QString& name);
QString archiveStagingTemplate(const QString& archiveName);
// Whether `name` is the name of an export's temporary file.
bool isExportTemporary(const QString& name);

} // namespace WorkPlaces
