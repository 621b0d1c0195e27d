// The output file's own tags and length (kept apart from rdve.h: only a few callers set them).
#pragma once

#include "rdve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A tag of the output file's container (its metadata: mp4, mov, mkv keep any key), written
 * with the file; a null or empty value removes the key. Set before rdVEEditMediaInit.
 * (A temporary file of an encode whose process was killed is removed by the next encode to
 * the same path.) */
int rdVESetOutputTag(VE_COMPOSITION c, const char* key, const char* value);
/* The composition's length in microseconds (the last end of its scenes, sounds and
 * captions, and at least rdVESetMinimumDuration's), on which rdVESetExportSegment and
 * rdVESetExportRange count their frames and samples; < 0 for a bad handle. */
int64_t rdVEGetDuration(VE_COMPOSITION c);
/* The composition lasts at least `duration` microseconds (0, the default: as long as its
 * scenes, sounds and captions). An export that leaves out the items that end the film (a
 * sound file carries none of its pictures, captions or filters) still lasts as long as the
 * film, silent where nothing sounds. Set before rdVEEditMediaInit; RDVE_E_ARGUMENT when
 * negative. */
int rdVESetMinimumDuration(VE_COMPOSITION c, int64_t duration);

#ifdef __cplusplus
}
#endif
