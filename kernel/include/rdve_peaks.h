// The outline of a file's sound, for waveforms (kept apart from rdve.h: only the
// timeline's music items ask for it).
#pragma once

#include "rdve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The outline of a file's sound for a waveform: the highest absolute sample (over its
 * channels, 0 ... 1) in each 1/perSecond of a second from the sound's start (perSecond
 * 1 ... 1000). Fills up to `capacity` values and returns how many the sound has (call
 * again with room for them when that is more); RDVE_E_IO when the file has no sound to
 * decode. The first call for a file decodes its sound (seconds for a long one: not on a
 * UI thread); later ones are answered from a cache until the file changes. */
int rdVEGetAudioPeaks(const char* path, int perSecond, float* peaks, int capacity);

#ifdef __cplusplus
}
#endif
