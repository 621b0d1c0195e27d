#pragma once
// Material types of the library and the texts that go with them.
#include <QString>
#include <cstdint>

// The library's material type codes: every grid, tile and library record carries one.
enum SourceMaterialType : uint64_t {
    SourceMaterialTypeLocal = 0,        // a local file of the media bin
    SourceMaterialTypeOpening = 1,      // opening clip
    SourceMaterialTypeBackdrop = 2,     // backdrop
    SourceMaterialTypeText = 3,         // text template
    SourceMaterialTypeTextOpening = 4,  // text template listed under "文字片头"
    SourceMaterialTypeTextEnding = 5,   // text template listed under "文字片尾"
    SourceMaterialTypeEffect = 6,
    SourceMaterialTypeTransition = 7,
    SourceMaterialTypeFilter = 8,
    SourceMaterialTypeOverlay = 9,
    SourceMaterialTypeSticker = 10,
    SourceMaterialTypeMusic = 11,
    SourceMaterialTypeSoundEffect = 12,
    SourceMaterialTypeMediaAnimate = 13,
};

class SourceMaterialEnum {
public:
    // The server type string of a material type; it also names the type's cache folder.
    // Empty for 4, 5 and every unknown code.
    static QString stringFromType(uint64_t type);
    // The reverse of stringFromType (0 for "local", -1 when the text names no type).
    static int64_t typeFromString(const QString& type);
};

// Comma-separated extension lists. An extension belongs to a list when it has at least
// two characters and the list's text contains it, compared without regard to case
// (a containment test on the whole text, so a fragment such as "mp" counts).
namespace kf {
inline constexpr char KFImageExtensions[] = ".jpg,.jpeg,.bmp,.png,.gif,.tiff,.heic,.heif";
inline constexpr char KFAudioExtensions[] =
    ".mp3,.mp2,.wma,.m4a,.aac,.wav,.ogg,.rm,.flac,.opus,.oga,.aiff,.aif,.ape,.wv,.ac3,.mka,.amr";
inline constexpr char KFVideoExtensions[] =
    ".dts,.webm,.m1v,.m2t,.mp2v,.mpe,.mpv2,.ogm,.ogv,.vp6,.wm,.webp,.mtv,.mkv,.avi,.flv,.f4v,.mp4,"
    ".m4v,.wmv,.3gp,.3g2,.3gp2,.asf,.mov,.vob,.mpg,.rmvb,.ivr,.nut,.h261,.h264,.ram,.dat,.dv,.dif,"
    ".yuv,.qt,.mod,.tod,.mts,.ts,.m2ts,.tp,.trp,.m2p,.m2v,.mpv,.nsv,.divx";

// The text after the last "." of the last component of a path (the whole component
// when it has no ".").
QString extensionOfPath(const QString& path);
// The containment test described above.
bool extensionInList(const QString& extension, const char* list);
} // namespace kf
