#pragma once
// One item on a timeline track: what it is, where it sits, which stretch of
// its source it shows, the facts of the source file, and its engine-side
// parameter objects (media for visual items, audio for audio items).
//
// The four time setters mark the open project changed; every other setter
// only stores. Items are shared through KFTrackMaterialModelPtr and cannot be
// copied by value: copy() makes a new item with empty engine handles that
// leaves the changed flag as it was.
//
// JSON form (the local media bin, the drag record): one key per property name,
// `media` and `audio` nested the same way. Engine handles, the in-memory
// thumbnail is not carried.
#include "KFMaterialType.h"
#include "VEAudio.h"
#include "VEMedia.h"
#include "rdve.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>

class KFPVEMaterialModel;
class KFSubtitleBaseModel;

class KFTrackMaterialModel;
using KFTrackMaterialModelPtr = std::shared_ptr<KFTrackMaterialModel>;

class KFTrackMaterialModel
{
public:
    using SubtitleList = QList<std::shared_ptr<KFSubtitleBaseModel>>;

    // New media and audio objects, empty caption and layer lists, zeros elsewhere.
    KFTrackMaterialModel();
    KFTrackMaterialModel(const KFTrackMaterialModel&) = delete;
    KFTrackMaterialModel& operator=(const KFTrackMaterialModel&) = delete;
    ~KFTrackMaterialModel();

    static KFTrackMaterialModelPtr create() { return std::make_shared<KFTrackMaterialModel>(); }

    // A new item with copies of media and audio, the same file facts and times,
    // the same offline state, and an empty hScene. Not copied:
    // subtitleArray (the copy's stays empty), selectedSubtitle, subtitlePVEArray,
    // transitionModel, strDisplayText. The changed flag is left as it was.
    KFTrackMaterialModelPtr copy() const;
    // This item becomes `other` (an item read again from its record): every value a
    // copy carries, `other`'s own media and audio objects, its transition and shown
    // text. Its index value stays; the engine scene is forgotten (the caller has
    // deleted it). The changed flag is left as it was.
    void takeFrom(const KFTrackMaterialModel& other);

    // ---- identity and engine ------------------------------------------------------
    uint64_t materialType() const { return m_materialType; }  // a KFMaterialType code
    void setMaterialType(uint64_t v) { m_materialType = v; }
    int64_t indexValue() const { return m_indexValue; }
    void setIndexValue(int64_t v) { m_indexValue = v; }
    VE_SCENE hScene() const { return m_hScene; }
    void setHScene(VE_SCENE h) { m_hScene = h; }
    const VEMediaPtr& media() const { return m_media; }
    void setMedia(const VEMediaPtr& m);  // null gives a fresh media
    const VEAudioPtr& audio() const { return m_audio; }
    void setAudio(const VEAudioPtr& a);  // null gives a fresh audio

    // ---- text layers --------------------------------------------------------------------
    const SubtitleList& subtitleArray() const { return m_subtitleArray; }
    SubtitleList& subtitleArray() { return m_subtitleArray; }
    void setSubtitleArray(const SubtitleList& v) { m_subtitleArray = v; }
    int64_t selectedSubtitle() const { return m_selectedSubtitle; }
    void setSelectedSubtitle(int64_t v) { m_selectedSubtitle = v; }
    // The layer selectedSubtitle names, or null when it names none.
    std::shared_ptr<KFSubtitleBaseModel> selectedLayer() const
    {
        const int64_t i = m_selectedSubtitle;
        return i >= 0 && i < m_subtitleArray.size() ? m_subtitleArray[qsizetype(i)] : nullptr;
    }
    // Layers read back from a project file, kept until the text builder lays them
    // over the template's layers; empty when there are none.
    const SubtitleList& subtitlePVEArray() const { return m_subtitlePVEArray; }
    SubtitleList& subtitlePVEArray() { return m_subtitlePVEArray; }
    void setSubtitlePVEArray(const SubtitleList& v) { m_subtitlePVEArray = v; }

    // ---- times (seconds; the setters mark changed) --------------------------------------
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& v) { m_filePath = v; }
    double mediaOriginTime() const { return m_mediaOriginTime; }  // start on the timeline
    void setMediaOriginTime(double v);
    double mediaTotalTime() const { return m_mediaTotalTime; }    // length of the source
    void setMediaTotalTime(double v);
    double mediaLeftTime() const { return m_mediaLeftTime; }      // in point in the source
    void setMediaLeftTime(double v);
    double mediaRightTime() const { return m_mediaRightTime; }    // out point in the source
    void setMediaRightTime(double v);
    // A source has no time before its start: an in point before 0 (a still
    // stretched past its left end) moves to 0 and takes the out point out by as
    // much, so the cut keeps its length.
    static void keepCutInSource(double& left, double& right);
    // Sets both points, kept in the source as above.
    void setCutPoints(double left, double right);

    // The play speed of the item: audio's audioSpeed for audio items (type 12),
    // media's videoSpeed otherwise; a speed that is not a positive finite number
    // counts as 1, so the times below are never infinite or NaN.
    double playSpeed() const;
    // (mediaRightTime - mediaLeftTime) / playSpeed(): the item's length on the timeline.
    double durationOnTimeline() const;
    // mediaOriginTime + durationOnTimeline().
    double endTimeOnTimeline() const { return m_mediaOriginTime + durationOnTimeline(); }

    const KFTrackMaterialModelPtr& transitionModel() const { return m_transitionModel; }
    void setTransitionModel(const KFTrackMaterialModelPtr& v) { m_transitionModel = v; }

    // ---- names and file facts -------------------------------------------------------------
    QString name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    QString strDisplayText() const { return m_strDisplayText; }
    void setStrDisplayText(const QString& v) { m_strDisplayText = v; }
    // The cover thumbnail's file. An item read from a project may name a cover that
    // is made only when first asked for (setCoverWhenShown): this call makes it then
    // (once, from any thread) and answers the file actually made.
    QString cover() const;
    void setCover(const QString& v);
    // The cover's name as recorded, without making a pending one (what a save writes).
    QString coverPath() const;
    // The cover is `planned`, made from the item's file when cover() is first asked:
    // thumbnail kind as KFFileManager::readThumbFromLocal takes it.
    void setCoverWhenShown(const QString& planned, int64_t thumbKind);
    // Takes `same`, a text equal to the cover's name, in its place: the equal
    // names of many items are then kept once.
    void shareCoverName(const QString& same);
    bool isCoverPending() const;
    // The cover decoded, through the shared picture cache (made first when pending).
    QImage coverImage() const;
    // A set thumbnail, else (for a video, or a sound with a picture) its first frame,
    // taken when first asked for and kept in the shared picture cache.
    QImage thumImage() const;
    void setThumImage(const QImage& v) { m_thumImage = v; }
    // The set thumbnail alone (null when none is set): never decodes.
    QImage storedThumImage() const { return m_thumImage; }
    bool isFrameWhenShown() const { return m_frameWhenShown; }
    void setFrameWhenShown(bool v) { m_frameWhenShown = v; }
    bool isImage() const { return m_isImage; }
    void setIsImage(bool v) { m_isImage = v; }
    bool isAudio() const { return m_isAudio; }
    void setIsAudio(bool v) { m_isAudio = v; }
    bool isVideo() const { return m_isVideo; }
    void setIsVideo(bool v) { m_isVideo = v; }
    bool hasAudioTrack() const { return m_hasAudioTrack; }
    void setHasAudioTrack(bool v) { m_hasAudioTrack = v; }
    bool hasTextVideo() const { return m_hasTextVideo; }
    void setHasTextVideo(bool v) { m_hasTextVideo = v; }
    QString videoEncoder() const { return m_videoEncoder; }
    void setVideoEncoder(const QString& v) { m_videoEncoder = v; }
    int32_t videoBitRate() const { return m_videoBitRate; }
    void setVideoBitRate(int32_t v) { m_videoBitRate = v; }
    float frameRate() const { return m_frameRate; }
    void setFrameRate(float v) { m_frameRate = v; }
    float videoAspect() const { return m_videoAspect; }
    void setVideoAspect(float v) { m_videoAspect = v; }
    int64_t width() const { return m_width; }
    void setWidth(int64_t v) { m_width = v; }
    int64_t height() const { return m_height; }
    void setHeight(int64_t v) { m_height = v; }
    QString audioEncoder() const { return m_audioEncoder; }
    void setAudioEncoder(const QString& v) { m_audioEncoder = v; }
    int32_t nChannels() const { return m_nChannels; }
    void setNChannels(int32_t v) { m_nChannels = v; }
    float audioBitRate() const { return m_audioBitRate; }
    void setAudioBitRate(float v) { m_audioBitRate = v; }
    uint64_t fileSize() const { return m_fileSize; }  // bytes
    void setFileSize(uint64_t v) { m_fileSize = v; }
    int64_t zoom() const { return m_zoom; }
    void setZoom(int64_t v) { m_zoom = v; }
    int64_t volume() const { return m_volume; }
    void setVolume(int64_t v) { m_volume = v; }

    // ---- placement ---------------------------------------------------------------------------
    // Gives a picture item (main-track or picture-in-picture video, picture, sticker)
    // that has no placement (a zero show rectangle: a record written without one, an
    // item just made) the one it is added with: the item's picture fitted into a frame
    // `aspect` wide and 1 high, its shape kept; on a picture-in-picture row at half
    // that size (scale 0.5). True when it placed the item; a placed item and other
    // kinds are left as they are. Every consumer draws the placement the item holds.
    bool fitMissingPlacement(double aspect);

    // ---- offline: the source file is missing or unreadable -------------------------------
    // Such an item keeps its place and length on the timeline but has no engine media:
    // it shows black and is silent, its clip view marks it missing, and the project
    // writes back the record it was read from, unchanged (nothing of it is lost).
    enum class Offline { No, Missing, Unreadable };
    Offline offline() const { return m_offline; }
    bool isOffline() const { return m_offline != Offline::No; }
    // The record is kept as read (null for an item not read from a project file).
    void setOffline(Offline why, const std::shared_ptr<const KFPVEMaterialModel>& record = nullptr);
    const std::shared_ptr<const KFPVEMaterialModel>& offlineRecord() const { return m_offlineRecord; }

    // ---- what a newer version wrote -------------------------------------------------------
    // The keys of the item's record in the project file that this version does not
    // know, written back with the item (the file's form, see KFPVEUnknownKeys). A copy
    // of the item keeps them.
    const QList<QByteArray>& unknownKeys() const { return m_unknownKeys; }
    void setUnknownKeys(const QList<QByteArray>& keys) { m_unknownKeys = keys; }
    // The same for the record's rectangles of the picture's place (rcMediaPos) and
    // crop (rcCrop); those of its regions and text layers stay with each region
    // and layer.
    const QList<QByteArray>& unknownPlaceKeys() const { return m_unknownPlaceKeys; }
    void setUnknownPlaceKeys(const QList<QByteArray>& keys) { m_unknownPlaceKeys = keys; }
    const QList<QByteArray>& unknownCropKeys() const { return m_unknownCropKeys; }
    void setUnknownCropKeys(const QList<QByteArray>& keys) { m_unknownCropKeys = keys; }

    // ---- JSON ---------------------------------------------------------------------------
    nlohmann::json toJson() const;
    // A new item from a record; missing or malformed fields keep their defaults.
    // Reading a record leaves the changed flag as it was. Null for a non-object.
    static KFTrackMaterialModelPtr fromJson(const nlohmann::json& j);
    // The drag record: the JSON text of one item.
    QString toJsonString() const;
    static KFTrackMaterialModelPtr fromJsonString(const QString& text);
    // The bin form {"data": [item records]}.
    static nlohmann::json toDataRecord(const QList<KFTrackMaterialModelPtr>& items);
    // The items of a {"data": [...]} object, in order; entries that are not
    // objects are skipped.
    static QList<KFTrackMaterialModelPtr> fromDataRecord(const nlohmann::json& j);

private:
    nlohmann::json toJson(int depth) const;
    // The values copy() and takeFrom() carry, but the index value, media, audio and thumbnail.
    void takeValuesOf(const KFTrackMaterialModel& other);

    uint64_t m_materialType = 0;
    int64_t m_indexValue = 0;
    Offline m_offline = Offline::No;
    std::shared_ptr<const KFPVEMaterialModel> m_offlineRecord;
    QList<QByteArray> m_unknownKeys;
    QList<QByteArray> m_unknownPlaceKeys;
    QList<QByteArray> m_unknownCropKeys;
    VE_SCENE m_hScene = nullptr;
    VEMediaPtr m_media;
    VEAudioPtr m_audio;
    SubtitleList m_subtitleArray;
    int64_t m_selectedSubtitle = 0;
    SubtitleList m_subtitlePVEArray;
    QString m_filePath;
    double m_mediaOriginTime = 0;
    double m_mediaTotalTime = 0;
    double m_mediaLeftTime = 0;
    double m_mediaRightTime = 0;
    KFTrackMaterialModelPtr m_transitionModel;
    QString m_name;
    QString m_strDisplayText;
    mutable QString m_cover;
    mutable int64_t m_coverToMake = -1;  // thumbnail kind while the cover is pending
    QImage m_thumImage;
    bool m_frameWhenShown = false;
    bool m_isImage = false;
    bool m_isAudio = false;
    bool m_isVideo = false;
    bool m_hasAudioTrack = false;
    bool m_hasTextVideo = false;
    QString m_videoEncoder;
    int32_t m_videoBitRate = 0;
    float m_frameRate = 0;
    float m_videoAspect = 0;
    int64_t m_width = 0;
    int64_t m_height = 0;
    QString m_audioEncoder;
    int32_t m_nChannels = 0;
    float m_audioBitRate = 0;
    uint64_t m_fileSize = 0;
    int64_t m_zoom = 0;
    int64_t m_volume = 0;
};
