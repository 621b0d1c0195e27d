#pragma once
// The records of the project file ("pve"): one read-write field per JSON key,
// spelled exactly as the key (misspellings included: AspectRation,
// AduioTextCount, Transpancy, UnderLine, vertical).
//
// Field values are held DECODED: a path separator is one backslash character
// ("\Users\me\a.mp4"), a caption text holds its real characters and line
// breaks. ProjectFileWriter produces the file's escapes (\u escapes of CJK
// ideographs and the CR LF escape pair for the keys that carry them, JSON
// escapes everywhere else); ProjectFileReader undoes them. Callers never
// double backslashes nor pre-escape texts.
//
// A text field that is null (QString()) is left out of the file; an empty but
// non-null text is written as "". A missing nested record (Trans) is a null
// pointer. Record classes carry no behaviour.
//
// Keys this version does not know (written by a newer one) are kept on every
// record (the header, each line, each item, its transition, rectangles,
// regions and text layers) as they stood in the file, their values in the very
// text the file gave them, and are written back after the known keys, so that
// a save here loses and changes none of them.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The members of a record whose keys this version does not know, each as its
// JSON text ("key":value, the value as the file wrote it), in key order.
using KFPVEUnknownKeys = QList<QByteArray>;

// Line kinds of the file. Written values come from the timeline's track type.
enum KFPVELineType : uint64_t {
    KFPVELineTypeVideo = 0,        // main video track
    KFPVELineTypeText = 1,         // text track
    KFPVELineTypeFilter = 2,       // effects and filters
    KFPVELineTypeOverlay = 3,      // overlay
    KFPVELineTypeMusic = 4,        // music
    KFPVELineTypeTransition = 5,   // never written; read as track type 6
    KFPVELineTypePictureInVideo = 6, // picture-in-picture
};

// A rectangle as fractions of the picture (whole picture: Left 0, Top 0,
// Right 1, Bottom 1). Declared Top, Bottom, Left, Right, as in the file.
struct KFPVERect {
    KFPVERect() = default;
    KFPVERect(float top, float bottom, float left, float right) : Top(top), Bottom(bottom), Left(left), Right(right) {}
    float Top = 0;
    float Bottom = 0;
    float Left = 0;
    float Right = 0;
    KFPVEUnknownKeys UnknownKeys;
    bool operator==(const KFPVERect&) const = default;
};

// One zoom region of a clip.
struct KFPVEZoomModel {
    KFPVEZoomModel() = default;
    KFPVEZoomModel(float top, float bottom, float left, float right, int64_t start, int64_t end)
        : Top(top), Bottom(bottom), Left(left), Right(right), StartTimeLine(start), EndTimeLine(end)
    {
    }
    float Top = 0;
    float Bottom = 0;
    float Left = 0;
    float Right = 0;
    int64_t StartTimeLine = 0; // µs
    int64_t EndTimeLine = 0;   // µs
    KFPVEUnknownKeys UnknownKeys;
    bool operator==(const KFPVEZoomModel&) const = default;
};

// The transition of an item.
class KFPVETransitionModel {
public:
    QString TransFile;        // network form ("*..."), CJK escaped in the file
    QString TransCover;       // network form, CJK escaped in the file
    QString strDisplayText;
    QString strMaterialType;  // "shader" or "image"
    uint64_t StartTimeLine = 0; // µs: owning item's out point minus one second (clamped at 0)
    uint64_t EndTimeLine = 0;   // µs: owning item's out point
    KFPVEUnknownKeys UnknownKeys;
    bool operator==(const KFPVETransitionModel&) const = default;
};
using KFPVETransitionModelPtr = std::shared_ptr<KFPVETransitionModel>;

// One text layer of an item.
class KFPVETextModel {
public:
    KFPVERect rcTextPos;
    int64_t TextType = 0;      // KFSubtitleType: 0 text, 1 colour, 2 image, 4 video
    QString FontName;          // CJK escaped in the file
    QString Text;              // CJK escaped, line breaks as CR LF in the file
    uint64_t TextColor = 0;    // decimal blue-green-red
    int64_t clrRect = 0;       // decimal blue-green-red (colour layers)
    int64_t FontSize = 0;
    int64_t Bold = 0;
    int64_t Italic = 0;
    int64_t UnderLine = 0;
    int64_t TextAlignment = 0;
    int64_t vertical = 0;
    double Transpancy = 0;
    double TextAngle = 0;
    int64_t StrokeSize = 0;
    uint64_t StrokeColor = 0;
    int64_t Shadow = 0;
    uint64_t ShadowColor = 0;
    int64_t Animation = 0;
    int64_t MotionTime = 0;    // whole seconds
    int64_t Duration = 0;
    int64_t FadeInTime = 0;
    int64_t FadeOutTime = 0;
    int64_t clrBack = 0;
    int64_t DelayTime = 0;
    int64_t IsEdit = 0;
    int64_t BackClrTranspancy = 0;
    uint64_t EnableBkColor = 0;
    KFPVEUnknownKeys UnknownKeys;
    bool operator==(const KFPVETextModel&) const = default;
};
using KFPVETextModelPtr = std::shared_ptr<KFPVETextModel>;

// One item of a line (65 keys).
class KFPVEMaterialModel {
public:
    uint64_t MaterialType = 0;  // LineType of the holding line
    QString MaterialPath;
    QString FilePath;           // path form; CJK escaped in the file
    QString MaterialCover;      // path form; CJK escaped in the file
    QString strDisplayText;     // CJK escaped in the file
    bool HasAudioTrack = false;
    bool IsImage = false;
    bool IsAudio = false;
    uint64_t StartTimeLine = 0; // µs
    uint64_t TotalTime = 0;     // µs
    uint64_t EndTimeLine = 0;   // µs
    uint64_t StartCutTime = 0;  // µs
    uint64_t EndCutTime = 0;    // µs
    KFPVETransitionModelPtr Trans; // absent when null
    int64_t Width = 0;
    int64_t Height = 0;
    KFPVERect rcMediaPos;
    double Speed = 0;
    bool ReversePlay = false;
    QString ReverseFile;        // absolute, "/" separators
    int64_t Angle = 0;
    bool HFlip = false;
    bool VFlip = false;
    float VideoTransparency = 0;
    int64_t bkType = 0;
    uint64_t bkColor = 0;       // decimal blue-green-red
    QString bkImage;            // absolute, "/" separators
    int64_t Contrast = 0;
    int64_t Saturation = 0;
    int64_t Brightness = 0;
    int64_t WhiteBalance = 0;
    int64_t Sharp = 0;
    int64_t Vignette = 0;
    int64_t BeautyBlur = 0;
    int64_t BeautyBright = 0;
    int64_t BeautyTone = 0;
    int64_t BeautyThinFace = 0;
    int64_t BeautyBigEye = 0;
    int64_t MediaBlend = 0;
    QString MediaMask;          // resource form, see KFPVE::maskReference
    double MA_StartTime = 0;    // µs
    double MA_DurationTime = 0; // µs
    QString MA_Config;          // network form
    int64_t MA_EndAnimation = 0;
    double VideoAspect = 0;
    int64_t EdgeSize = 0;
    int64_t AlphaLower = 0;
    bool EdgeSizeMode = false;
    bool Mute = false;
    float Volume = 0;
    int64_t FadeIn = 0;         // µs
    int64_t FadeOut = 0;        // µs
    int64_t AudioEffect = 0;
    int32_t AudioNsLevel = 0;
    KFPVERect rcCrop;
    QList<KFPVEZoomModel> Scale;
    QList<KFPVERect> MosaicList;
    QList<KFPVERect> DelogoList;
    QList<KFPVETextModelPtr> TextParam; // absent from the file when empty
    bool ChromaKey_Enabled = false;
    uint64_t ChromaKey_Color = 0;
    int64_t EndAnimation = 0;
    bool IsEdit = false;
    int64_t FileType = 0;
    bool UseNsLevel = false;
    KFPVEUnknownKeys UnknownKeys;
};
using KFPVEMaterialModelPtr = std::shared_ptr<KFPVEMaterialModel>;

// One line (track) of the file.
class KFPVETimeLineModel {
public:
    uint64_t LineType = 0;   // KFPVELineType as written; a timeline track type after KFPVE::orderLines
    int64_t LineIndex = 0;
    QList<KFPVEMaterialModelPtr> MaterialList;
    bool Used = false;       // written as 1
    bool Mute = false;
    bool Locked = false;
    KFPVEUnknownKeys UnknownKeys;
};
using KFPVETimeLineModelPtr = std::shared_ptr<KFPVETimeLineModel>;

// The root record (the header).
class KFProjectModel {
public:
    QString DisplayDevice;
    int64_t ScreenWidth = 0;
    int64_t ScreenHeight = 0;
    int64_t TimeZoom = 0;          // 360 in an archive
    int64_t AspectRation = 0;      // picture shape code
    QString OperatingSystem;
    QString ProjectVer;
    QString OpenGLVer;             // never set
    int64_t TotalTime = 0;         // µs
    int64_t SeekTime = 0;          // µs
    int64_t PictureInVideoCount = 0;
    int64_t AduioTextCount = 0;    // always 0
    int64_t TextCount = 0;
    int64_t FilterCount = 0;
    int64_t OverlayCount = 0;
    int64_t MusicCount = 0;
    QList<KFPVETimeLineModelPtr> TimeLine;
    KFPVEUnknownKeys UnknownKeys;
};
using KFProjectModelPtr = std::shared_ptr<KFProjectModel>;

namespace KFPVE {

// The largest project file: the writer refuses to write a larger one and the
// reader to read it, so whatever is written can be opened again. An item takes
// about 1.2 KB and a text layer about 0.6 KB, so this holds every project within
// the counts below with room to spare (a feature-length film with its subtitles
// is some thousands of items). The open time of files up to these bounds is
// printed by bench/timeline_open_bounds (a table by number of items).
constexpr qint64 kMaxProjectFileSize = 256ll * 1024 * 1024;
// The most lines and item records a project may hold, for the same reason: the
// writer refuses more and the reader stops reading at the first one too many, so
// that a file of a million records is turned away at once instead of being built
// into a million clips.
constexpr qsizetype kMaxProjectLines = 1000;
constexpr qsizetype kMaxProjectItems = 100000;
// The most zoom regions, mosaic regions and logo-removal regions (each) and
// text layers one item may carry, and regions and text layers of every kind a
// project may hold in all, for the same reason: each is an engine object the
// timeline builds on the main thread when the project opens, so that a file of
// a million regions on one clip would hold the editor for minutes. Far above
// what a project made in the editor holds.
constexpr qsizetype kMaxRegionsPerClip = 1000;
constexpr qsizetype kMaxTextLayersPerClip = 1000;
// The longest text a caption layer takes from typing or pasting (characters); an
// input that would make it longer is refused whole, with a word of why. A file's
// longer text is kept as it was read.
constexpr qsizetype kMaxCaptionTextLength = 5000;
constexpr qsizetype kMaxProjectRegions = 20000;
// The longest project: an item's place, cut points, source length and end on the
// timeline lie within 10,000 hours. A time beyond it can only come from a damaged
// or hand-made file (a 596,523-hour timeline is of no use to anyone).
constexpr int64_t kMaxProjectHours = 10000;
constexpr uint64_t kMaxTimeMicros = uint64_t(kMaxProjectHours) * 3600 * 1000000;
// The ranges the editor offers for an item's speed, volume factor and fades.
// A record without a speed has normal speed (the reader reads it as 1); a
// stored value outside its range, a speed of 0 or below included, is brought
// to the nearest in range when the item is read, and the item is named in the
// load's notes (ProjectItemMapping).
constexpr double kMinSpeed = 0.1;
constexpr double kMaxSpeed = 10.0;
constexpr float kMaxVolume = 4.0f;            // 400 %
constexpr int64_t kMaxFadeMicros = 5000000;   // 5 s
// The value an item takes for a stored one (see above). A zoom region's times
// lie within the longest project, like an item's.
double playableSpeed(double storedSpeed);
float boundedVolume(float storedVolume);
int64_t boundedFade(int64_t storedMicros);
int64_t boundedRegionTime(int64_t storedMicros);

// Whether a file's ProjectVer names a version newer than this editor's
// (QCoreApplication::applicationVersion); false when either is not a version.
bool isNewerProjectVersion(const QString& projectVer);

// Path forms, told by the first character of a decoded path value.
enum class PathForm { Local, Network, Archive, Resource };
PathForm pathForm(const QString& path);
constexpr char16_t kNetworkMarker = u'*';
constexpr char16_t kArchiveMarker = u'?';
constexpr char16_t kResourceMarker = u'|';

// LineType written for a timeline track type (0..5); nullopt for any other.
std::optional<uint64_t> lineTypeForTrackType(int64_t trackType);
// Track type of the timeline for a LineType read from a file: 6 → 1, other
// values above 0 grow by 1, 0 stays 0; nullopt for a line that is skipped
// (the result would be 7 or more).
std::optional<uint64_t> trackTypeForLineType(uint64_t lineType);
// The most lines of a timeline track type a project may hold: as many rows as
// the timeline grows the type to (one main track; ten picture-in-picture, text
// and music tracks; two effects and two overlay tracks). The clips of every
// line at one moment are layers of one picture: a file of a hundred lines of
// pictures at the same time takes seconds to show its first picture. Lines of
// transitions hold no items; kMaxProjectLines bounds them.
qsizetype maxLinesOfTrackType(uint64_t trackType);

// Renumber every line's LineType into a timeline track type, drop the lines
// that are skipped and order the rest by (track type, LineIndex), keeping
// the file's order among equal lines.
void orderLines(KFProjectModel& model);

// Seconds to microseconds, rounded to the nearest microsecond, so that a time
// read back from the file (µs / 1,000,000) is written again as the same number.
// The unsigned form clamps at 0 (a negative time never wraps) and both clamp
// at their type's limits; NaN gives 0.
uint64_t secondsToUnsignedMicros(double seconds);
int64_t secondsToSignedMicros(double seconds);

// The playhead's frame grid at `fps` frames a second (a rate that is not a
// positive number counts as 30). Every time it gives is a frame's number over
// the rate, computed afresh, so that any number of steps lands on the frame
// the export draws at that time and a split there cuts on it.
// The time `frames` frames on from `seconds` (back for a negative count): a
// time within a thousandth of a frame of a frame's stands on that frame (times
// come back from whole microseconds), one between frames counts the next frame
// in the step's direction as its first step. A count of 0 gives the nearest frame.
double frameStepTime(double seconds, double fps, int frames);
// The frame's time nearest `seconds`.
double nearestFrameTime(double seconds, double fps);

// Where on the timeline a clip ends (µs) that starts at `start` and plays its source
// from `cutIn` to `cutOut` (µs) at `speed`: the length at speed is rounded once, from
// the whole microseconds the file holds, so the preview, the export and undo agree to
// the microsecond. A speed that is not a positive number counts as 1.
int64_t timedEndMicros(int64_t start, int64_t cutIn, int64_t cutOut, double speed);

// The transition record's times for an owning item whose out point is
// `outPointSeconds`: StartTimeLine = out − 1 s (never below 0), EndTimeLine = out.
void setTransitionTimes(KFPVETransitionModel& trans, double outPointSeconds);

// The mask reference of a clip: "|Images\MediaMask\detail\<name>.png", or a
// null text (the key is left out) when the clip has no mask.
QString maskReference(const QString& maskName);
// The mask name from a stored reference: the last path component (either
// separator) up to its first "."; empty for no mask (absent, empty, or the
// "(null)" that older files carry).
QString maskNameFromReference(const QString& reference);
// Whether a stored reference names a mask of the editor's (in the form
// maskReference gives, with either separator) or no mask; a reference to any
// other file, or one that climbs out of the mask folder, is none of them.
bool isMaskReference(const QString& reference);

} // namespace KFPVE
