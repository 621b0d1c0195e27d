// Light copies of heavy sources for the preview (kept apart from rdve.h: only the
// editor's proxy store asks for them). A proxy has the source's frame times, length
// and sound, at a fraction of its size, with a key frame every few frames, in the
// colours the engine shows the source in (BT.709, limited range; HDR tone mapped).
#pragma once

#include "rdve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What makes a source heavy: a picture wider than maxWidth or higher than maxHeight
 * (turned either way), more than 8 bits a sample, or HEVC or ProRes of any size. */
typedef struct RDVE_PROXY_RULE {
    int maxWidth;  /* 1920 */
    int maxHeight; /* 1080 */
} RDVE_PROXY_RULE;

/* 1 when the file's picture is heavy by the rule, 0 when it is not (or it is a still
 * picture, or has no picture), RDVE_E_IO when the file cannot be read. */
int rdVEProxyWanted(const char* path, const RDVE_PROXY_RULE* rule);

typedef struct RDVE_PROXY_OPTIONS {
    int height;      /* lines of the proxy (never more than the source's): 540 */
    int keyInterval; /* a key frame every this many frames (1: every frame): 4 */
    int threads;     /* decoder and encoder threads, 0: the usable cores */
    int nice;        /* the calling thread (and the threads it starts) goes this many
                        steps down in priority for good; 0 leaves it */
} RDVE_PROXY_OPTIONS;

/* Told the fraction done (0 ... 1) now and then; answering nonzero stops the work. */
typedef int (*RDVE_PROXY_PROGRESS)(void* user, double fraction);

/* Writes the proxy of `source` to `target` (a QuickTime file), through a temporary
 * file beside it renamed into place only once complete. RDVE_OK; RDVE_E_ARGUMENT for
 * null paths; RDVE_E_IO when the source cannot be read; RDVE_E_UNSUPPORTED when its
 * sound cannot be carried over or no encoder is there; RDVE_E_STATE when stopped by
 * `progress`; RDVE_E_NOSPACE, RDVE_E_DENIED, RDVE_E_WRITE when the target cannot be
 * written. Takes as long as decoding the source (blocking: not on a UI thread). */
int rdVEMakeProxy(const char* source, const char* target, const RDVE_PROXY_OPTIONS* options,
                  RDVE_PROXY_PROGRESS progress, void* user);

#ifdef __cplusplus
}
#endif
