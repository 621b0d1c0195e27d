#pragma once
// The export's option lists per container and the one set of export settings
// in effect.
//
// The lists come from the bundled "config" property list, one record per
// container extension, each a dictionary of string arrays whose first entry is
// the default. Choosing a format merges its record into the lists chosen so far
// (keys the record lacks keep earlier values), refills the twelve lists in
// place and resets the settings to their first entries. A record whose
// "vcodec" (or "acodec") is not an array offers no video (or no audio).
//
// Every picture shape has a size list: 16:9 "s_169", 9:16 "s_916", 4:3
// "s_43", 3:4 "s_34", 1:1 and an unset shape "s_11", 6:7 "s_67". The lists
// r, b and every size list end with "自定义" (a value of the user's own).
// Main thread only, but for the first use of the shared holder.
#include "KFProjectManager.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

using KFExportFormat = uint64_t;
enum : KFExportFormat {
    KFExportFormatMp4 = 0,
    KFExportFormatAvi = 1,
    KFExportFormatWmv = 2,
    KFExportFormatMkv = 3,
    KFExportFormatMov = 4,
    KFExportFormatGif = 5,
    KFExportFormatMp3 = 6,
    KFExportFormatAac = 7,
};

namespace KFExportFormatEnum {
// "mp4", "avi", "wmv", "mkv", "mov", "gif", "mp3", "aac" for 0..7; "" otherwise.
QString stringFromFormat(KFExportFormat format);
}

// The entry that stands for a value of the user's own.
inline QString kfCustomEntry() { return QStringLiteral("自定义"); }

// What of a film weighs in its file, read from its items: encoders spend their
// bit rate on moving pictures only as far as their detail asks for it, next to
// nothing on a still picture, and little on silence.
struct KFExportContent {
    double seconds = 0;        // the film's length
    double movingSeconds = 0;  // seconds in which a clip's moving picture shows
    // Those seconds by the files that show: the bits a second the files spend on
    // their pictures and the pictures' pixels a second (a clip covering part of the
    // picture by its share), both 0 where a file does not tell.
    struct Moving {
        double seconds = 0;
        double sourceBitsPerSecond = 0;
        double sourcePixelsPerSecond = 0;
    };
    std::vector<Moving> moving;
    bool withSound = false;    // the timeline has sound: an export writes its sound track
    double soundSeconds = 0;   // seconds in which something sounds

    // A film of `seconds` that moves and sounds throughout, of unknown detail.
    static KFExportContent plain(double seconds, bool withSound);
    // The film of `rows` (timeline items), `seconds` long; no sound unless `withSound`.
    static KFExportContent of(const KFProjectManager::MaterialDic& rows, double seconds, bool withSound);
};

// The settings in effect.
class KFExportModel
{
public:
    QString vcodec;
    const QString& s() const { return m_s; }
    // Stores the size and derives width and height: split at lowercase "x",
    // the whole-number values of the first and last pieces (0 for none).
    void setS(const QString& size);
    int64_t width = 0;
    int64_t height = 0;
    QString b;
    QString r;
    QString acodec;
    QString ab;
    QString ar;
    QString ac;

    // The export carries video when a picture size is set, sound when an audio encoder is.
    bool hasVideo() const { return !m_s.isEmpty(); }
    bool hasAudio() const { return !acodec.isEmpty(); }

    // The whole-number value of a setting text: optional white space, sign and
    // leading digits; 0 when there are none.
    static int64_t intValue(const QString& text);

    // What a file of the film with these settings weighs, in kilobytes (of 1000
    // bytes, as the rates count), as the encoders were measured to write it: the
    // bit rate while a picture moves, bounded by what its detail takes at this
    // size and rate; still pictures and silence at what they cost; a gif keeps no
    // bit rate, so its changing pixels count.
    int64_t estimatedKilobytes(const KFExportContent& film) const;
    // The sound track's part of that (nothing without sound).
    int64_t estimatedSoundKilobytes(const KFExportContent& film) const;
    int64_t estimatedKilobytes(double seconds, bool withSound) const
    {
        return estimatedKilobytes(KFExportContent::plain(seconds, withSound));
    }

private:
    QString m_s;
};

class KFExportParameterData
{
public:
    // The shared holder, reading the bundled option lists on first use.
    static KFExportParameterData& shareParameterData();
    // A holder over the given option lists (tests, other resources).
    explicit KFExportParameterData(const QVariantMap& config);

    // The bundled option lists ("config.plist" among the export resources).
    static QVariantMap bundledConfig();

    // Loads the lists of the format and resets the settings (nothing but
    // exportFormatString changes for a code without extension).
    void setParameterArrayWithFormat(KFExportFormat format);

    const QVariantMap& configDictionary() const { return m_config; }
    const QString& exportFormatString() const { return m_exportFormatString; }

    QStringList vcodec, s_169, s_916, s_43, s_34, s_11, s_67, b, r;
    QStringList acodec, ab, ar, ac;
    KFExportModel exportModel;

    // The size list of a picture shape (width / height; 0 counts as unset).
    QStringList& sizesForAspect(double ratio);

private:
    QVariantMap m_config;
    QVariantMap m_formatDictionary;
    QString m_exportFormatString;
};
