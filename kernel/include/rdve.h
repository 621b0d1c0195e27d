/*
 * rdve.h - the video engine's public C interface.
 *
 * Conventions
 *  - Handles are opaque pointers; NULL means failure or "none". A handle lives from
 *    its create/add call to its delete, clear or destroy call. Every entry point
 *    validates its handles: a NULL, stale or wrong-kind handle makes the call a
 *    no-op answering a negative number (or NULL / 0.0).
 *  - int results: 1 on success, a negative code on failure (rdVESetCaptionShowRect
 *    answers 0 when nothing changed).
 *  - Times are signed 64-bit microseconds. Rectangles are fractions of the picture,
 *    origin top-left, y downwards. Paths are UTF-8.
 *  - Every entry point is thread-safe.
 */
#ifndef RDVE_H
#define RDVE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* VE_HANDLE;
typedef VE_HANDLE VE_COMPOSITION; /* rdVEVirtualVideoCreate */
typedef VE_HANDLE VE_SCENE;       /* CreateScene, CreatePIPScene, AddFilter, AddOverlay */
typedef VE_HANDLE VE_MEDIA;
typedef VE_HANDLE VE_AUDIO;
typedef VE_HANDLE VE_CAPTION;
typedef VE_HANDLE VE_REGION; /* zoom, mosaic or de-logo region */
typedef VE_HANDLE VE_REVERSE;
typedef VE_HANDLE VE_SNAPSHOT;

typedef struct SLIDE_RECT {
    float left, top, right, bottom;
} SLIDE_RECT;

/* Called once each time playback reaches the composition's end; any thread. */
typedef int (*VE_PLAY_FINISH_CB)(void* context);

/* Error codes (negative results). */
#define RDVE_OK 1
#define RDVE_E_HANDLE (-1)      /* null, stale or wrong-kind handle */
#define RDVE_E_ARGUMENT (-2)    /* invalid argument */
#define RDVE_E_UNSUPPORTED (-3) /* not available in this build */
#define RDVE_E_IO (-4)          /* file cannot be opened, read or decoded */
#define RDVE_E_STATE (-5)       /* object in the wrong state for this call */
#define RDVE_E_LIMIT (-6)       /* picture beyond the pixel budget (100 megapixels) */
#define RDVE_E_NOSPACE (-7)     /* output: no space left on its disk (or over the user's quota) */
#define RDVE_E_DENIED (-8)      /* output: its folder cannot be written (permission, read-only, gone) */
#define RDVE_E_WRITE (-9)       /* output: writing it failed for another reason */

#pragma pack(push, 4) /* 548 is not a multiple of 8: must not pad */
typedef struct VE_AUDIO_INFO {
    int32_t reserved0;   /* 0 */
    char codecName[128]; /* 4   NUL-terminated, e.g. "aac" */
    int32_t channels;    /* 132 0 = no audio stream */
    int32_t sampleRate;  /* 136 Hz */
    int32_t bitRate;     /* 140 bit/s */
    uint8_t reserved[384];
} VE_AUDIO_INFO;

typedef struct VE_VIDEO_INFO {
    int32_t reserved0;     /* 0 */
    char codecName[128];   /* 4   e.g. "h264"; "png" for pictures */
    int32_t width, height; /* 132, 136 display size in pixels; 0 = no picture */
    int32_t bitRate;       /* 140 bit/s */
    double frameRate;      /* 144 fps */
    double aspect;         /* 152 display aspect, width/height */
    uint8_t reserved[388];
} VE_VIDEO_INFO;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(VE_AUDIO_INFO) == 528, "VE_AUDIO_INFO must be 528 bytes");
static_assert(sizeof(VE_VIDEO_INFO) == 548, "VE_VIDEO_INFO must be 548 bytes");
static_assert(sizeof(SLIDE_RECT) == 16, "SLIDE_RECT is four floats");
#else
_Static_assert(sizeof(VE_AUDIO_INFO) == 528, "VE_AUDIO_INFO must be 528 bytes");
_Static_assert(sizeof(VE_VIDEO_INFO) == 548, "VE_VIDEO_INFO must be 548 bytes");
_Static_assert(sizeof(SLIDE_RECT) == 16, "SLIDE_RECT is four floats");
#endif

/* ---- Composition and output settings ---------------------------------------- */
VE_COMPOSITION rdVEVirtualVideoCreate(void);
int rdVEVirtualVideoDestory(VE_COMPOSITION c); /* > 0 success */
int rdVESetFrameSize(VE_COMPOSITION c, int width, int height);
int rdVESetDisplayRatio(VE_COMPOSITION c, float ratio);
int rdVESetOutPath(VE_COMPOSITION c, const char* path);
int rdVESetVideoCodec(VE_COMPOSITION c, const char* encoder);
int rdVESetFPS(VE_COMPOSITION c, double fps);
int rdVESetVideoBitrate(VE_COMPOSITION c, int kbps);
int rdVESetAudioCodec(VE_COMPOSITION c, const char* encoder);
int rdVESetAudioChannels(VE_COMPOSITION c, int channels);
int rdVESetAudioSamples(VE_COMPOSITION c, int sampleRateHz);
int rdVESetAudioBitrate(VE_COMPOSITION c, int kbps);

/* ---- Scenes and transitions ---------------------------------------------------- */
VE_SCENE rdVECreateScene(int64_t start, int64_t end);
VE_SCENE rdVECreatePIPScene(int64_t start, int64_t end);
int rdVEAddScene(VE_COMPOSITION c, VE_SCENE s);
int rdVEDeleteScene(VE_SCENE s);
int rdVEClearScenes(VE_COMPOSITION c);
int rdVEUpdateSceneTimeline(VE_SCENE s, int64_t start, int64_t end);
int rdVESetSceneStatus(VE_SCENE s, int status);
int rdVEDeleteSceneTransition(VE_COMPOSITION c, VE_SCENE s);
int rdVESetSceneTransitionMode(VE_COMPOSITION c, VE_SCENE s, int mode);
int rdVESetSceneTransitionWithShader(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration);
int rdVESetSceneTransitionWithGrayImage(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration);

/* ---- Media in scenes ------------------------------------------------------------ */
VE_MEDIA rdVESceneAddMedia(VE_SCENE s, const char* path);
VE_MEDIA rdVESceneCreateMedia(const char* path);
int rdVESceneAddMediaHandle(VE_SCENE s, VE_MEDIA m);
int rdVESceneDeleteMedia(VE_MEDIA m);
int rdSetMediaScenceBottomMost(VE_SCENE s, VE_MEDIA m);

int rdVESetMediaTimeLine(VE_MEDIA m, int64_t start, int64_t end);
int rdVESetMediaCutTime(VE_MEDIA m, int64_t in, int64_t out);
int rdVESetMediaPlaySpeed(VE_MEDIA m, double speed);
int rdVESetMediaRepeat(VE_MEDIA m, int repeat);

int rdVESetMediaShowRect(VE_MEDIA m, SLIDE_RECT r);
int rdVESetMediaDisplayMode(VE_MEDIA m, int mode);
int rdVESetMediaBkColor(VE_MEDIA m, uint32_t bgr0);
int rdVESetMediaClip(VE_MEDIA m, SLIDE_RECT crop);
int rdVESetMediaRotateAngle(VE_MEDIA m, int degrees);
int rdVESetMediaFlip(VE_MEDIA m, int flip);
int rdVESetMediaTransparency(VE_MEDIA m, double alpha);

int rdVESetMediaContrast(VE_MEDIA m, int value);
int rdVESetMediaSaturation(VE_MEDIA m, int value);
int rdVESetMediaBright(VE_MEDIA m, int value);
int rdVESetMediaWhiteBalance(VE_MEDIA m, int value);
int rdVESetMediaSharp(VE_MEDIA m, int value);
int rdVESetMediaVignette(VE_MEDIA m, int value);

int rdVESetMediaBeautyBlurIntensity(VE_MEDIA m, int value);
int rdVESetMediaBeautyBrightIntensity(VE_MEDIA m, int value);
int rdVESetMediaBeautyToneIntensity(VE_MEDIA m, int value);
int rdVESetMediaThinFaceIntensity(VE_MEDIA m, int value);
int rdVESetMediaBigEyeIntensity(VE_MEDIA m, int value);

int rdVESetMediaBlendMode(VE_MEDIA m, int mode);
int rdVESetMediaMaskImg(VE_MEDIA m, const char* pngPath);
int rdVESetMediaChromaKey(VE_MEDIA m, int enable, int r, int g, int b, int alphaLower, int alphaUpper,
                          int edgeSize);
/* The clip animation of a package's "config.json" (keyframes over the window [start,
   start + duration) of the media timeline, or its last `duration` when isEnd is 1);
   an empty path removes it. RDVE_E_IO, and no animation, when the file cannot be read
   or holds no keyframe. */
int rdVESetMediaAnimation(VE_MEDIA m, const char* configJson, int isEnd, int64_t start, int64_t duration);

int rdVESetMediaFactor(VE_MEDIA m, float factor);
int rdVESetMediaFadeTime(VE_MEDIA m, int64_t fadeIn, int64_t fadeOut);
int rdVESetMediaAudioEffect(VE_MEDIA m, int code);
int rdVESetMediaAudioNsLevel(VE_MEDIA m, int level);

/* ---- Audio media ------------------------------------------------------------------ */
VE_AUDIO rdVEAddAudioMedia(VE_COMPOSITION c, const char* path, int64_t cutIn, int64_t cutOut, int64_t tlStart,
                           int64_t tlEnd, double factor);
int rdVEDeleteAudioMedia(VE_AUDIO a);
int rdVEClearAudioMedias(VE_COMPOSITION c);
int rdVESetAudioMediaTimeline(VE_AUDIO a, int64_t start, int64_t end);
int rdVESetAudioMediaCutTime(VE_AUDIO a, int64_t in, int64_t out);
int rdVESetAudioMediaPlaySpeed(VE_AUDIO a, double speed);
int rdVESetAudioMediaVolFactor(VE_AUDIO a, double factor);
int rdVESetAudioMediaFadeTime(VE_AUDIO a, int64_t fadeIn, int64_t fadeOut);
int rdVESetAudioMediaEffect(VE_AUDIO a, int code);
int rdVESetAudioMediaNsLevel(VE_AUDIO a, int level);

/* ---- Zoom, mosaic and de-logo regions -------------------------------------------- */
VE_REGION rdVEMediaAddZoom(VE_MEDIA m, int64_t start, int64_t duration, SLIDE_RECT r);
int rdVEMediaUpdateZoom(VE_MEDIA m, VE_REGION z, int64_t start, int64_t duration, SLIDE_RECT r);
int rdVEMediaDeleteZoom(VE_MEDIA m, VE_REGION z);
int rdVEMediaClearZoom(VE_MEDIA m);
VE_REGION rdVEMediaAddMosaic(VE_MEDIA m, SLIDE_RECT r);
int rdVEMediaUpdateMosaic(VE_MEDIA m, VE_REGION h, SLIDE_RECT r);
int rdVEMediaDeleteMosaic(VE_MEDIA m, VE_REGION h);
int rdVEMediaClearMosaic(VE_MEDIA m);
VE_REGION rdVEMediaAddDeLogo(VE_MEDIA m, SLIDE_RECT r);
int rdVEMediaUpdateDeLogo(VE_MEDIA m, VE_REGION h, SLIDE_RECT r);
int rdVEMediaDeleteDeLogo(VE_MEDIA m, VE_REGION h);
int rdVEMediaClearDeLogo(VE_MEDIA m);

/* ---- Captions ------------------------------------------------------------------------ */
VE_CAPTION rdVECreateCaption(VE_COMPOSITION c, const char* path, int64_t start, int64_t end, SLIDE_RECT rect);
int rdVEAddCaption(VE_COMPOSITION c, int index, VE_CAPTION cap);
int rdVEDeleteCaption(VE_COMPOSITION c, VE_CAPTION cap); /* > 0 success */
int rdVEClearCaptions(VE_COMPOSITION c);
int rdVESetCaptionAnimation(VE_COMPOSITION c, VE_CAPTION cap, int motion);
int rdVESetCaptionAnimationTime(VE_COMPOSITION c, VE_CAPTION cap, int64_t duration);
int rdVESetCaptionStatus(VE_COMPOSITION c, VE_CAPTION cap, int status);
int rdVESetCaptionAngle(VE_COMPOSITION c, VE_CAPTION cap, int degrees);
int rdVESetCaptionShowRect(VE_COMPOSITION c, VE_CAPTION cap, SLIDE_RECT rect); /* > 0 place changed */
int rdVESetCaptionTimeLine(VE_COMPOSITION c, VE_CAPTION cap, int64_t start, int64_t end);

/* ---- Filters, effects and overlays (used as scene handles) ---------------------------- */
/* Over the main and picture-in-picture scenes, the scenes of rdVEAddFilter (filters, and
   effects also when they overlay a picture) apply first, then those of rdVEAddOverlay;
   each kind in the order its scenes were added. */
VE_SCENE rdVEAddFilter(VE_COMPOSITION c, const char* path, int64_t start, int64_t end);
VE_SCENE rdVEAddOverlay(VE_COMPOSITION c, const char* path, int64_t start, int64_t end);

/* ---- Preview and playback ----------------------------------------------------------- */
int rdVEPreviewInit(VE_COMPOSITION c);
/* A QWidget* owned by the engine (defined by the Qt adapter library). */
void* rdVEGetPreview(VE_COMPOSITION c);
int rdVEPreview(VE_COMPOSITION c);
int rdVEPreviewPause(VE_COMPOSITION c);
int rdVEPreviewConintue(VE_COMPOSITION c);
int rdVEPreviewSeek(VE_COMPOSITION c, int64_t t);
int rdVEPreviewSeek2(VE_COMPOSITION c, int64_t t, int flags);
int rdVEPreviewStop(VE_COMPOSITION c);
int rdVEPreviewRefresh(VE_COMPOSITION c);
int64_t rdVEGetCurrentPlaybackTime(VE_COMPOSITION c);
/* The rate the preview shows frames at (that of the first moving video of the main row,
   10 to 60 fps, else 30): one frame of the project. 0 for a bad handle. */
double rdVEGetPreviewFrameRate(VE_COMPOSITION c);
int rdVESetPreviewPlayFinishCallback(VE_COMPOSITION c, VE_PLAY_FINISH_CB cb, void* context);

/* ---- Export -------------------------------------------------------------------------------- */
/* The encode writes a temporary file of its own (hidden, unique to the run, in the output's
 * folder) and renames it over the output path only once the file is complete; a failed or
 * stopped encode removes its temporary file and leaves whatever was at the output path.
 * rdVEEditMedia answers 1 when the output is complete, else why not: RDVE_E_IO a source
 * could not be read, RDVE_E_UNSUPPORTED the encoders refused the settings, RDVE_E_NOSPACE,
 * RDVE_E_DENIED or RDVE_E_WRITE the output could not be written, RDVE_E_STATE stopped (or
 * nothing to encode). */
int rdVEEditMediaInit(VE_COMPOSITION c);
/* Only part of the timeline, for renders split across processes (set before
 * rdVEEditMediaInit). rdVESetExportRange: the frames whose times lie in [start, end) and the
 * sound of that span (end < 0 = to the end; start 0, end -1 = the whole). rdVESetExportSegment:
 * the k-th of n (1 <= k <= n) spans of the whole render's frames, cut on frame boundaries so
 * that the n parts hold every frame once; the picture alone (k = n = 0 for none). Either file
 * starts on a key frame, its times from 0. */
int rdVESetExportRange(VE_COMPOSITION c, int64_t start, int64_t end);
int rdVESetExportSegment(VE_COMPOSITION c, int k, int n);
/* The picture encoder's threads for this export (set before rdVEEditMediaInit); 0, the
 * default, leaves the choice to the encoder (as many as the machine's cores suggest). */
int rdVESetExportThreads(VE_COMPOSITION c, int threads);
/* The size of the written picture when it is to be larger than the composition's frame
 * (rdVESetFrameSize): each composed frame is centred on black at this size (set before
 * rdVEEditMediaInit; 0, 0 = the frame's own size). A side smaller than the frame's is
 * refused at rdVEEditMediaInit. */
int rdVESetExportPictureSize(VE_COMPOSITION c, int width, int height);
int rdVEEditMedia(VE_COMPOSITION c); /* 1 = output complete */
int rdVEEditStop(VE_COMPOSITION c);
double rdVEEditProgressEx(VE_COMPOSITION c); /* percent */
/* After rdVEEditMedia answered RDVE_E_IO: the file of the source that could not be opened,
 * decoded or read to its end (one cut short while the encode ran), UTF-8, written NUL-
 * terminated into path (at most size bytes, cut at a character). Answers the length of
 * the whole path in bytes, 0 when the failure named no file; may be called with size 0 to learn it. */
int rdVEEditFailedSource(VE_COMPOSITION c, char* path, int size);

/* ---- Reverse encode ------------------------------------------------------------------------ */
VE_REVERSE rdVEMediaReverseCreate(void);
int rdVEMediaReverseSetInputFile(VE_REVERSE h, const char* path);
int rdVEMediaReverseSetOutputPath(VE_REVERSE h, const char* path);
int rdVEMediaReverseEncode(VE_REVERSE h);
double rdVEMediaReverseGetProgress(VE_REVERSE h); /* percent, >= 99 = done */
int rdVEMediaReverseStop(VE_REVERSE h);
int rdVEMediaReverseClose(VE_REVERSE h);

/* ---- Media facts and snapshots -------------------------------------------------------------- */
/* Media are opened from regular files only (a FIFO, device or folder is refused at once).
 * An open that takes longer than 30 s fails, and so does every open in progress when
 * rdVECancelPendingOpens is called (loading cancelled, program quitting); opens started
 * after that call are not affected. */
int rdVECancelPendingOpens(void);
/* RDVE_E_IO when the file cannot be opened or decoded, RDVE_E_LIMIT for a picture
 * beyond the pixel budget. */
int rdVEGetMediaInfoLite(const char* path, int64_t* durationUs, VE_AUDIO_INFO* audio, VE_VIDEO_INFO* video);
VE_SNAPSHOT rdVEMediaSnapshotOpen(const char* path);
int rdVEMediaSnapshotBGRA(VE_SNAPSHOT h, int mode, int64_t t, int width, int height, uint8_t* bgra);
int rdVEMediaSnapshotClose(VE_SNAPSHOT h);

/* ---- Face model ---------------------------------------------------------------------------- */
int rdVEDlibFaceInit2(const char* modelPath);
int rdVEDlibFaceUnInit(void);

#ifdef __cplusplus
}
#endif

#endif /* RDVE_H */
