// Entry points whose work is not built yet: each answers the failure value.
#include "rdve.h"

extern "C" {
// Gives the C interface's editing, preview, export, reverse and snapshot calls a body that does no
// work and answers at once. The answer follows from the return type: a call that makes a handle
// gives nullptr, one that returns an integer gives RDVE_E_UNSUPPORTED, and one that returns a
// double gives 0.0. Arguments are neither checked nor kept, so a null handle and a good one get
// the same reply. The calls share no state, which leaves them free of any order and callable from
// any thread. The (void) casts mark parameters as deliberately unread and keep unused-parameter
// warnings quiet.
VE_COMPOSITION rdVEVirtualVideoCreate(void) { return nullptr; }
// The handle is not looked up or freed, so null and repeated handles get the same code and a
// second call changes nothing.
int rdVEVirtualVideoDestory(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVESetFrameSize(VE_COMPOSITION c, int width, int height) { (void)c; (void)width; (void)height; return RDVE_E_UNSUPPORTED; }
int rdVESetDisplayRatio(VE_COMPOSITION c, float ratio) { (void)c; (void)ratio; return RDVE_E_UNSUPPORTED; }
// The string is neither read nor copied: the caller may free it as soon as the call returns, and a
// null path gets the same code as a real one.
int rdVESetOutPath(VE_COMPOSITION c, const char* path) { (void)c; (void)path; return RDVE_E_UNSUPPORTED; }
int rdVESetVideoCodec(VE_COMPOSITION c, const char* encoder) { (void)c; (void)encoder; return RDVE_E_UNSUPPORTED; }
// The value is not looked at, so NaN, zero and negative rates get the same code as 30.0.
int rdVESetFPS(VE_COMPOSITION c, double fps) { (void)c; (void)fps; return RDVE_E_UNSUPPORTED; }
int rdVESetVideoBitrate(VE_COMPOSITION c, int kbps) { (void)c; (void)kbps; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioCodec(VE_COMPOSITION c, const char* encoder) { (void)c; (void)encoder; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioChannels(VE_COMPOSITION c, int channels) { (void)c; (void)channels; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioSamples(VE_COMPOSITION c, int sampleRateHz) { (void)c; (void)sampleRateHz; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioBitrate(VE_COMPOSITION c, int kbps) { (void)c; (void)kbps; return RDVE_E_UNSUPPORTED; }
// The return type has no room for an error code, so nullptr is the only sign of failure and
// callers have to test for it. A span whose end lies before its start gets the same null as a
// proper one.
VE_SCENE rdVECreateScene(int64_t start, int64_t end) { (void)start; (void)end; return nullptr; }
VE_SCENE rdVECreatePIPScene(int64_t start, int64_t end) { (void)start; (void)end; return nullptr; }
// Nothing is attached and neither handle changes owner, so a caller that goes by the returned code
// still holds the scene as it did before the call.
int rdVEAddScene(VE_COMPOSITION c, VE_SCENE s) { (void)c; (void)s; return RDVE_E_UNSUPPORTED; }
int rdVEDeleteScene(VE_SCENE s) { (void)s; return RDVE_E_UNSUPPORTED; }
int rdVEClearScenes(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEUpdateSceneTimeline(VE_SCENE s, int64_t start, int64_t end) { (void)s; (void)start; (void)end; return RDVE_E_UNSUPPORTED; }
int rdVESetSceneStatus(VE_SCENE s, int status) { (void)s; (void)status; return RDVE_E_UNSUPPORTED; }
int rdVEDeleteSceneTransition(VE_COMPOSITION c, VE_SCENE s) { (void)c; (void)s; return RDVE_E_UNSUPPORTED; }
int rdVESetSceneTransitionMode(VE_COMPOSITION c, VE_SCENE s, int mode) { (void)c; (void)s; (void)mode; return RDVE_E_UNSUPPORTED; }
// The shader path is not opened, so this code says nothing about whether the file exists or would
// compile; the duration is not range-checked either.
int rdVESetSceneTransitionWithShader(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration) { (void)c; (void)s; (void)path; (void)duration; return RDVE_E_UNSUPPORTED; }
int rdVESetSceneTransitionWithGrayImage(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration) { (void)c; (void)s; (void)path; (void)duration; return RDVE_E_UNSUPPORTED; }
// A missing file and a playable one both give nullptr, because the path is not opened. The null
// cannot be read as a verdict on the file.
VE_MEDIA rdVESceneAddMedia(VE_SCENE s, const char* path) { (void)s; (void)path; return nullptr; }
VE_MEDIA rdVESceneCreateMedia(const char* path) { (void)path; return nullptr; }
// The media is not moved into the scene, so its ownership stays where it was before the call.
int rdVESceneAddMediaHandle(VE_SCENE s, VE_MEDIA m) { (void)s; (void)m; return RDVE_E_UNSUPPORTED; }
int rdVESceneDeleteMedia(VE_MEDIA m) { (void)m; return RDVE_E_UNSUPPORTED; }
int rdSetMediaScenceBottomMost(VE_SCENE s, VE_MEDIA m) { (void)s; (void)m; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaTimeLine(VE_MEDIA m, int64_t start, int64_t end) { (void)m; (void)start; (void)end; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaCutTime(VE_MEDIA m, int64_t in, int64_t out) { (void)m; (void)in; (void)out; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaPlaySpeed(VE_MEDIA m, double speed) { (void)m; (void)speed; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaRepeat(VE_MEDIA m, int repeat) { (void)m; (void)repeat; return RDVE_E_UNSUPPORTED; }
// The rectangle comes by value, so no pointer to the caller's data outlives the call. Its four
// sides are not tested for being finite, unlike what finiteRect in api_util.h does for callers
// that use it.
int rdVESetMediaShowRect(VE_MEDIA m, SLIDE_RECT r) { (void)m; (void)r; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaDisplayMode(VE_MEDIA m, int mode) { (void)m; (void)mode; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBkColor(VE_MEDIA m, uint32_t bgr0) { (void)m; (void)bgr0; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaClip(VE_MEDIA m, SLIDE_RECT crop) { (void)m; (void)crop; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaRotateAngle(VE_MEDIA m, int degrees) { (void)m; (void)degrees; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaFlip(VE_MEDIA m, int flip) { (void)m; (void)flip; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaTransparency(VE_MEDIA m, double alpha) { (void)m; (void)alpha; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaContrast(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaSaturation(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBright(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaWhiteBalance(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaSharp(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaVignette(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBeautyBlurIntensity(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBeautyBrightIntensity(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBeautyToneIntensity(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaThinFaceIntensity(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBigEyeIntensity(VE_MEDIA m, int value) { (void)m; (void)value; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaBlendMode(VE_MEDIA m, int mode) { (void)m; (void)mode; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaMaskImg(VE_MEDIA m, const char* pngPath) { (void)m; (void)pngPath; return RDVE_E_UNSUPPORTED; }
// No channel, bound or edge size is checked, and enable makes no difference: switching the key off
// gets the same code as switching it on.
int rdVESetMediaChromaKey(VE_MEDIA m, int enable, int r, int g, int b, int alphaLower, int alphaUpper, int edgeSize) { (void)m; (void)enable; (void)r; (void)g; (void)b; (void)alphaLower; (void)alphaUpper; (void)edgeSize; return RDVE_E_UNSUPPORTED; }
// The JSON is not parsed, so malformed text and a null pointer get the same code as a valid
// configuration.
int rdVESetMediaAnimation(VE_MEDIA m, const char* configJson, int isEnd, int64_t start, int64_t duration) { (void)m; (void)configJson; (void)isEnd; (void)start; (void)duration; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaFactor(VE_MEDIA m, float factor) { (void)m; (void)factor; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaFadeTime(VE_MEDIA m, int64_t fadeIn, int64_t fadeOut) { (void)m; (void)fadeIn; (void)fadeOut; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaAudioEffect(VE_MEDIA m, int code) { (void)m; (void)code; return RDVE_E_UNSUPPORTED; }
int rdVESetMediaAudioNsLevel(VE_MEDIA m, int level) { (void)m; (void)level; return RDVE_E_UNSUPPORTED; }
// Gives a null handle whatever the cut and timeline spans are; the two pairs are not compared with
// each other, and the file is not opened.
VE_AUDIO rdVEAddAudioMedia(VE_COMPOSITION c, const char* path, int64_t cutIn, int64_t cutOut, int64_t tlStart, int64_t tlEnd, double factor) { (void)c; (void)path; (void)cutIn; (void)cutOut; (void)tlStart; (void)tlEnd; (void)factor; return nullptr; }
int rdVEDeleteAudioMedia(VE_AUDIO a) { (void)a; return RDVE_E_UNSUPPORTED; }
int rdVEClearAudioMedias(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaTimeline(VE_AUDIO a, int64_t start, int64_t end) { (void)a; (void)start; (void)end; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaCutTime(VE_AUDIO a, int64_t in, int64_t out) { (void)a; (void)in; (void)out; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaPlaySpeed(VE_AUDIO a, double speed) { (void)a; (void)speed; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaVolFactor(VE_AUDIO a, double factor) { (void)a; (void)factor; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaFadeTime(VE_AUDIO a, int64_t fadeIn, int64_t fadeOut) { (void)a; (void)fadeIn; (void)fadeOut; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaEffect(VE_AUDIO a, int code) { (void)a; (void)code; return RDVE_E_UNSUPPORTED; }
int rdVESetAudioMediaNsLevel(VE_AUDIO a, int level) { (void)a; (void)level; return RDVE_E_UNSUPPORTED; }
// Region handles for zooms, mosaics and logo removal share one type, and the call that adds each
// kind gives null. The update and delete calls beside them answer with the code without looking at
// the region passed in.
VE_REGION rdVEMediaAddZoom(VE_MEDIA m, int64_t start, int64_t duration, SLIDE_RECT r) { (void)m; (void)start; (void)duration; (void)r; return nullptr; }
int rdVEMediaUpdateZoom(VE_MEDIA m, VE_REGION z, int64_t start, int64_t duration, SLIDE_RECT r) { (void)m; (void)z; (void)start; (void)duration; (void)r; return RDVE_E_UNSUPPORTED; }
int rdVEMediaDeleteZoom(VE_MEDIA m, VE_REGION z) { (void)m; (void)z; return RDVE_E_UNSUPPORTED; }
int rdVEMediaClearZoom(VE_MEDIA m) { (void)m; return RDVE_E_UNSUPPORTED; }
VE_REGION rdVEMediaAddMosaic(VE_MEDIA m, SLIDE_RECT r) { (void)m; (void)r; return nullptr; }
int rdVEMediaUpdateMosaic(VE_MEDIA m, VE_REGION h, SLIDE_RECT r) { (void)m; (void)h; (void)r; return RDVE_E_UNSUPPORTED; }
int rdVEMediaDeleteMosaic(VE_MEDIA m, VE_REGION h) { (void)m; (void)h; return RDVE_E_UNSUPPORTED; }
int rdVEMediaClearMosaic(VE_MEDIA m) { (void)m; return RDVE_E_UNSUPPORTED; }
VE_REGION rdVEMediaAddDeLogo(VE_MEDIA m, SLIDE_RECT r) { (void)m; (void)r; return nullptr; }
int rdVEMediaUpdateDeLogo(VE_MEDIA m, VE_REGION h, SLIDE_RECT r) { (void)m; (void)h; (void)r; return RDVE_E_UNSUPPORTED; }
int rdVEMediaDeleteDeLogo(VE_MEDIA m, VE_REGION h) { (void)m; (void)h; return RDVE_E_UNSUPPORTED; }
int rdVEMediaClearDeLogo(VE_MEDIA m) { (void)m; return RDVE_E_UNSUPPORTED; }
// No caption is made and the composition is left as it was, so there is nothing to release after
// the null.
VE_CAPTION rdVECreateCaption(VE_COMPOSITION c, const char* path, int64_t start, int64_t end, SLIDE_RECT rect) { (void)c; (void)path; (void)start; (void)end; (void)rect; return nullptr; }
int rdVEAddCaption(VE_COMPOSITION c, int index, VE_CAPTION cap) { (void)c; (void)index; (void)cap; return RDVE_E_UNSUPPORTED; }
int rdVEDeleteCaption(VE_COMPOSITION c, VE_CAPTION cap) { (void)c; (void)cap; return RDVE_E_UNSUPPORTED; }
int rdVEClearCaptions(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionAnimation(VE_COMPOSITION c, VE_CAPTION cap, int motion) { (void)c; (void)cap; (void)motion; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionAnimationTime(VE_COMPOSITION c, VE_CAPTION cap, int64_t duration) { (void)c; (void)cap; (void)duration; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionStatus(VE_COMPOSITION c, VE_CAPTION cap, int status) { (void)c; (void)cap; (void)status; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionAngle(VE_COMPOSITION c, VE_CAPTION cap, int degrees) { (void)c; (void)cap; (void)degrees; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionShowRect(VE_COMPOSITION c, VE_CAPTION cap, SLIDE_RECT rect) { (void)c; (void)cap; (void)rect; return RDVE_E_UNSUPPORTED; }
int rdVESetCaptionTimeLine(VE_COMPOSITION c, VE_CAPTION cap, int64_t start, int64_t end) { (void)c; (void)cap; (void)start; (void)end; return RDVE_E_UNSUPPORTED; }
// The result is a scene handle, as for rdVECreateScene, so failure has to be recognised by the
// null here too and not by an integer code.
VE_SCENE rdVEAddFilter(VE_COMPOSITION c, const char* path, int64_t start, int64_t end) { (void)c; (void)path; (void)start; (void)end; return nullptr; }
VE_SCENE rdVEAddOverlay(VE_COMPOSITION c, const char* path, int64_t start, int64_t end) { (void)c; (void)path; (void)start; (void)end; return nullptr; }
int rdVEPreviewInit(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEPreview(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEPreviewPause(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEPreviewConintue(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
// The time is not clamped or stored, so a later rdVEGetCurrentPlaybackTime does not reflect it.
int rdVEPreviewSeek(VE_COMPOSITION c, int64_t t) { (void)c; (void)t; return RDVE_E_UNSUPPORTED; }
int rdVEPreviewSeek2(VE_COMPOSITION c, int64_t t, int flags) { (void)c; (void)t; (void)flags; return RDVE_E_UNSUPPORTED; }
int rdVEPreviewStop(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEPreviewRefresh(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
// The error code is widened to int64_t and comes back through the same channel as a time. A caller
// has to compare the result with RDVE_E_UNSUPPORTED before using it as a position.
int64_t rdVEGetCurrentPlaybackTime(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
// The callback is not stored and will not be called, and context is not held. A caller that waits
// for the finish signal would wait for good, so the returned code has to be tested first.
int rdVESetPreviewPlayFinishCallback(VE_COMPOSITION c, VE_PLAY_FINISH_CB cb, void* context) { (void)c; (void)cb; (void)context; return RDVE_E_UNSUPPORTED; }
int rdVEEditMediaInit(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEEditMedia(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
int rdVEEditStop(VE_COMPOSITION c) { (void)c; return RDVE_E_UNSUPPORTED; }
// A double carries no error code here, so 0.0 looks the same as a job that has just begun. A loop
// that polls until the value reaches its end would not stop; the code from rdVEEditMedia is what
// tells that no job is running.
double rdVEEditProgressEx(VE_COMPOSITION c) { (void)c; return 0.0; }
VE_REVERSE rdVEMediaReverseCreate(void) { return nullptr; }
int rdVEMediaReverseSetInputFile(VE_REVERSE h, const char* path) { (void)h; (void)path; return RDVE_E_UNSUPPORTED; }
int rdVEMediaReverseSetOutputPath(VE_REVERSE h, const char* path) { (void)h; (void)path; return RDVE_E_UNSUPPORTED; }
int rdVEMediaReverseEncode(VE_REVERSE h) { (void)h; return RDVE_E_UNSUPPORTED; }
// Stays at 0.0 however often it is polled, so failure has to be taken from rdVEMediaReverseEncode
// and not from this value.
double rdVEMediaReverseGetProgress(VE_REVERSE h) { (void)h; return 0.0; }
int rdVEMediaReverseStop(VE_REVERSE h) { (void)h; return RDVE_E_UNSUPPORTED; }
int rdVEMediaReverseClose(VE_REVERSE h) { (void)h; return RDVE_E_UNSUPPORTED; }
// The three output pointers are not written, not even with zeros, so the caller's variables keep
// what they held before. They may be read only after a success code, and null pointers do no harm
// because none is dereferenced.
int rdVEGetMediaInfoLite(const char* path, int64_t* durationUs, VE_AUDIO_INFO* audio, VE_VIDEO_INFO* video) { (void)path; (void)durationUs; (void)audio; (void)video; return RDVE_E_UNSUPPORTED; }
VE_SNAPSHOT rdVEMediaSnapshotOpen(const char* path) { (void)path; return nullptr; }
// The pixel buffer is left untouched, so it still holds whatever the caller put there; its size is
// not checked against width and height.
int rdVEMediaSnapshotBGRA(VE_SNAPSHOT h, int mode, int64_t t, int width, int height, uint8_t* bgra) { (void)h; (void)mode; (void)t; (void)width; (void)height; (void)bgra; return RDVE_E_UNSUPPORTED; }
int rdVEMediaSnapshotClose(VE_SNAPSHOT h) { (void)h; return RDVE_E_UNSUPPORTED; }
// The same C symbol is defined in api_pending.cpp, where it loads the model, and so is
// rdVEDlibFaceUnInit. One binary can link only one definition of each, so moving a call to a real
// body means removing its line here.
int rdVEDlibFaceInit2(const char* modelPath) { (void)modelPath; return RDVE_E_UNSUPPORTED; }
int rdVEDlibFaceUnInit(void) { return RDVE_E_UNSUPPORTED; }
}
