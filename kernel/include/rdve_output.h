// The output file's own tags (kept apart from rdve.h: only a few callers write them).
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

#ifdef __cplusplus
}
#endif
