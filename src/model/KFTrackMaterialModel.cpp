/*
 * Holds the state of a timeline item: its times are normalised on the way in, its cover is made on
 * demand, and its values can be copied, taken over or turned into JSON and back. The time setters
 * round through fileTime() and mark the project changed only on a real difference, so copy() and
 * takeFrom(), which reuse them, run under a keeper of that flag. fromJson() writes the fields
 * directly and so bypasses both rounding and marking. The cover name and its pending kind form one
 * state, guarded by a single lock that all items share.
 */
#include "KFTrackMaterialModel.h"

#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFPictureCache.h"
#include "VESlideRect.h"
#include "VEModelJson.h"
#include "VEProjectChange.h"

#include <cmath>
#include <mutex>

using nlohmann::json;

namespace {
// Times are stored finite (a NaN or infinite time would travel into the
// engine's microsecond conversions and into files) and in whole microseconds,
// as the project file keeps them: a time the timeline reckons from points
// (0.996 - 1e-16) would otherwise pick another source frame, where a frame's
// time falls right there, than the same project after a save and a reopen.
double fileTime(double v)
{
    // This test comes first because NaN would fail the comparison below and be returned unchanged.
    if (!std::isfinite(v))
        return 0.0;
    // For example, 0.996 - 1e-16 scales to just about 996000, rounds to it and comes back as
    // 0.996. From 1e12 seconds up, neighbouring doubles lie more than a microsecond apart, so
    // rounding would gain nothing and the value passes as it is.
    return std::abs(v) < 1e12 ? std::round(v * 1000000.0) / 1000000.0 : v;
}
} // namespace

KFTrackMaterialModel::KFTrackMaterialModel()
    : m_media(std::make_shared<VEMedia>())
    , m_audio(std::make_shared<VEAudio>())
{
}

KFTrackMaterialModel::~KFTrackMaterialModel() = default;

void KFTrackMaterialModel::setMedia(const VEMediaPtr& m)
{
    // m_media and m_audio are never null: the constructor creates both, the setters replace null,
    // and fromJson() assigns only objects it could read. copy(), toJson() and playSpeed()
    // dereference them without a check and rely on this.
    m_media = m ? m : std::make_shared<VEMedia>();
}

void KFTrackMaterialModel::setAudio(const VEAudioPtr& a)
{
    m_audio = a ? a : std::make_shared<VEAudio>();
}

void KFTrackMaterialModel::setMediaOriginTime(double v)
{
    const double t = fileTime(v);
    // Compared after rounding, so a difference below half a microsecond is no edit: with 1.0
    // stored, 1.0000004 rounds to 1.0 and the project stays unmarked. Rounding also removes NaN,
    // which would never compare equal. The other three time setters work the same way.
    if (t == m_mediaOriginTime)
        return;  // set again as it is: no edit
    m_mediaOriginTime = t;
    ve::markProjectChanged();
}

void KFTrackMaterialModel::setMediaTotalTime(double v)
{
    const double t = fileTime(v);
    if (t == m_mediaTotalTime)
        return;  // set again as it is: no edit
    m_mediaTotalTime = t;
    ve::markProjectChanged();
}

void KFTrackMaterialModel::setMediaLeftTime(double v)
{
    const double t = fileTime(v);
    if (t == m_mediaLeftTime)
        return;  // set again as it is: no edit
    m_mediaLeftTime = t;
    ve::markProjectChanged();
}

void KFTrackMaterialModel::setMediaRightTime(double v)
{
    const double t = fileTime(v);
    if (t == m_mediaRightTime)
        return;  // set again as it is: no edit
    m_mediaRightTime = t;
    ve::markProjectChanged();
}

void KFTrackMaterialModel::keepCutInSource(double& left, double& right)
{
    // The out point must move before left is cleared, as it needs the old value: left -2 and right
    // 3 become 0 and 5, still 5 seconds long. Only the start is bounded here; right is not checked
    // against the source's length.
    if (left < 0) {
        right -= left;
        left = 0;
    }
}

void KFTrackMaterialModel::setCutPoints(double left, double right)
{
    // Both parameters are copies, so the caller's values stay as they were. The points are then
    // stored one after the other, each marking the project only if it changed.
    keepCutInSource(left, right);
    setMediaLeftTime(left);
    setMediaRightTime(right);
}

double KFTrackMaterialModel::playSpeed() const
{
    const double s = m_materialType == KFMaterialTypeAudio ? m_audio->audioSpeed() : m_media->videoSpeed();
    // Guards the division in durationOnTimeline(): a speed of zero, below zero, infinite or NaN
    // plays as 1.
    return (std::isfinite(s) && s > 0) ? s : 1.0;
}

double KFTrackMaterialModel::durationOnTimeline() const
{
    // A cut from 2 to 8 seconds at speed 2 takes (8 - 2) / 2 = 3 seconds on the timeline. An out
    // point before the in point gives a negative length; nothing clamps it.
    return (m_mediaRightTime - m_mediaLeftTime) / playSpeed();
}

namespace {

// Guards the cover fields of every item: a pending cover may be made from any thread.
std::mutex& coverLock()
{
    // One mutex serves all items, so copying a cover from one item to another needs one lock and
    // no lock order. It is not recursive: code that holds it must not call cover(), setCover() or
    // the other methods that take it.
    static std::mutex lock;
    return lock;
}

} // namespace

QString KFTrackMaterialModel::cover() const
{
    // Both values are taken in one locked step, as they later serve to recognise whether the
    // pending cover is still the same one.
    int64_t kind = -1;
    QString planned;
    {
        std::lock_guard guard(coverLock());
        if (m_coverToMake < 0)
            return m_cover;
        kind = m_coverToMake;
        planned = m_cover;
    }
    // Made outside the lock (it decodes); found on disk when another item of the
    // same file made it first.
    const QString made = KFFileManager::sharedManager().readThumbFromLocal(m_filePath, kind);
    std::lock_guard guard(coverLock());
    // While the lock was free, another thread may have finished this cover, or setCover() or
    // setCoverWhenShown() may have named a new one. The result is stored only if kind and planned
    // name are both unchanged; otherwise it is dropped and the newer name returned. Storing it
    // ends the pending state whatever the call answered, so the making is not repeated.
    if (m_coverToMake == kind && m_cover == planned) {
        m_cover = made;
        m_coverToMake = -1;
    }
    return m_cover;
}

void KFTrackMaterialModel::setCover(const QString& v)
{
    std::lock_guard guard(coverLock());
    m_cover = v;
    // Cancels a pending cover, so a thread still making one finds the state changed and cannot
    // overwrite this name.
    m_coverToMake = -1;
}

QString KFTrackMaterialModel::coverPath() const
{
    std::lock_guard guard(coverLock());
    return m_cover;
}

void KFTrackMaterialModel::setCoverWhenShown(const QString& planned, int64_t thumbKind)
{
    std::lock_guard guard(coverLock());
    m_cover = planned;
    // Every negative kind is stored as -1, the mark for nothing pending; the planned name then
    // counts as the finished cover.
    m_coverToMake = thumbKind < 0 ? -1 : thumbKind;
}

void KFTrackMaterialModel::shareCoverName(const QString& same)
{
    std::lock_guard guard(coverLock());
    // The assignment looks idle but is not: QString shares its text buffer on assignment, so this
    // item lets go of its own buffer and refers to the one behind `same`. The test keeps a cover
    // changed in the meantime from being overwritten.
    if (m_cover == same)
        m_cover = same;
}

bool KFTrackMaterialModel::isCoverPending() const
{
    std::lock_guard guard(coverLock());
    return m_coverToMake >= 0;
}

QImage KFTrackMaterialModel::coverImage() const
{
    // cover() takes the lock and releases it before the picture is fetched, so no decoding happens
    // under the lock.
    return KFPictureCache::shared().picture(cover());
}

QImage KFTrackMaterialModel::thumImage() const
{
    // The frame is not stored in m_thumImage, so storedThumImage() stays null and each call asks
    // the cache again.
    if (m_thumImage.isNull() && m_frameWhenShown)
        return KFPictureCache::shared().firstFrame(m_filePath);
    return m_thumImage;
}

KFTrackMaterialModelPtr KFTrackMaterialModel::copy() const
{
    // Needed because takeValuesOf() runs the time setters, which would mark the project changed
    // although only a new object is filled.
    ve::ProjectChangedKeeper keep;
    auto c = std::make_shared<KFTrackMaterialModel>();
    c->setIndexValue(m_indexValue);
    c->takeValuesOf(*this);
    c->setMedia(m_media->copy());
    c->setAudio(m_audio->copy());
    // QImage::copy() duplicates the pixels, while takeFrom() shares the other item's image.
    c->setThumImage(m_thumImage.copy());
    return c;
}

void KFTrackMaterialModel::takeFrom(const KFTrackMaterialModel& other)
{
    // Taking from itself would not be harmless: takeValuesOf() clears the scene handle, which the
    // item would then lose.
    if (&other == this)
        return;
    ve::ProjectChangedKeeper keep;
    takeValuesOf(other);
    // The media and audio objects are shared with `other` from here on, not duplicated, so a later
    // change to them shows in both items. This item's own subtitle lists and selectedSubtitle are
    // not touched.
    setMedia(other.m_media);
    setAudio(other.m_audio);
    setThumImage(other.m_thumImage);
    m_transitionModel = other.m_transitionModel;
    m_strDisplayText = other.m_strDisplayText;
}

void KFTrackMaterialModel::takeValuesOf(const KFTrackMaterialModel& o)
{
    setMaterialType(o.m_materialType);
    // The handle stays with the source item; two items must not refer to one engine scene through
    // a copy.
    m_hScene = nullptr;
    setFilePath(o.m_filePath);
    setMediaOriginTime(o.m_mediaOriginTime);
    setMediaTotalTime(o.m_mediaTotalTime);
    setMediaLeftTime(o.m_mediaLeftTime);
    setMediaRightTime(o.m_mediaRightTime);
    setName(o.m_name);
    {
        // Name and pending kind are copied together and directly, since setCover() would clear the
        // pending state. A pending cover thus stays pending in the receiving item, which resolves
        // it by itself when asked.
        std::lock_guard guard(coverLock());
        m_cover = o.m_cover;
        m_coverToMake = o.m_coverToMake;
    }
    setFrameWhenShown(o.m_frameWhenShown);
    setIsImage(o.m_isImage);
    setIsAudio(o.m_isAudio);
    setIsVideo(o.m_isVideo);
    setHasAudioTrack(o.m_hasAudioTrack);
    setHasTextVideo(o.m_hasTextVideo);
    setVideoEncoder(o.m_videoEncoder);
    setVideoBitRate(o.m_videoBitRate);
    setVideoAspect(o.m_videoAspect);
    setFrameRate(o.m_frameRate);
    setWidth(o.m_width);
    setHeight(o.m_height);
    setAudioEncoder(o.m_audioEncoder);
    setNChannels(o.m_nChannels);
    setAudioBitRate(o.m_audioBitRate);
    setFileSize(o.m_fileSize);
    setZoom(o.m_zoom);
    setVolume(o.m_volume);
    m_offline = o.m_offline;
    m_offlineRecord = o.m_offlineRecord;
    m_unknownKeys = o.m_unknownKeys;
    m_unknownPlaceKeys = o.m_unknownPlaceKeys;
    m_unknownCropKeys = o.m_unknownCropKeys;
}

void KFTrackMaterialModel::setOffline(Offline why, const std::shared_ptr<const KFPVEMaterialModel>& record)
{
    m_offline = why;
    // An item that is back online drops its record, so a stale one cannot outlive the offline
    // state.
    m_offlineRecord = why == Offline::No ? nullptr : record;
}

// ---- JSON ---------------------------------------------------------------------------

json KFTrackMaterialModel::toJson() const { return toJson(0); }

json KFTrackMaterialModel::toJson(int depth) const
{
    // Subtitle layers, the offline state and the kept unknown keys are not part of this form,
    // although the selectedSubtitle index is.
    json j = json::object();
    j["materialType"] = m_materialType;
    j["indexValue"] = m_indexValue;
    j["media"] = m_media->toJson();
    j["audio"] = m_audio->toJson();
    j["selectedSubtitle"] = m_selectedSubtitle;
    ve::json::put(j, "filePath", m_filePath);
    j["mediaOriginTime"] = m_mediaOriginTime;
    j["mediaTotalTime"] = m_mediaTotalTime;
    j["mediaLeftTime"] = m_mediaLeftTime;
    j["mediaRightTime"] = m_mediaRightTime;
    // One level only: a transition never carries a transition of its own, and a
    // model that (wrongly) refers to itself must not recurse for ever.
    if (m_transitionModel && depth == 0)
        j["transitionModel"] = m_transitionModel->toJson(depth + 1);
    ve::json::put(j, "name", m_name);
    ve::json::put(j, "strDisplayText", m_strDisplayText);
    {
        std::lock_guard guard(coverLock());
        // Writes the recorded name without making the cover; coverWhenShown appears only while one
        // is pending, so reading the record restores that state.
        ve::json::put(j, "cover", m_cover);
        if (m_coverToMake >= 0)
            j["coverWhenShown"] = m_coverToMake;
    }
    if (m_frameWhenShown)
        j["frameWhenShown"] = true;
    j["isImage"] = m_isImage;
    j["isAudio"] = m_isAudio;
    j["isVideo"] = m_isVideo;
    j["hasAudioTrack"] = m_hasAudioTrack;
    j["hasTextVideo"] = m_hasTextVideo;
    ve::json::put(j, "videoEncoder", m_videoEncoder);
    j["videoBitRate"] = m_videoBitRate;
    j["frameRate"] = m_frameRate;
    j["videoAspect"] = m_videoAspect;
    j["width"] = m_width;
    j["height"] = m_height;
    ve::json::put(j, "audioEncoder", m_audioEncoder);
    j["nChannels"] = m_nChannels;
    j["audioBitRate"] = m_audioBitRate;
    j["fileSize"] = m_fileSize;
    j["zoom"] = m_zoom;
    j["volume"] = m_volume;
    return j;
}

KFTrackMaterialModelPtr KFTrackMaterialModel::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    namespace vj = ve::json;
    // The new item starts with default values and its own media and audio, which remain when a key
    // is absent or its object cannot be read.
    auto m = std::make_shared<KFTrackMaterialModel>();
    vj::readInt(j, "materialType", m->m_materialType);
    vj::readInt(j, "indexValue", m->m_indexValue);
    if (auto it = j.find("media"); it != j.end())
        if (auto media = VEMedia::fromJson(*it))
            m->m_media = media;
    if (auto it = j.find("audio"); it != j.end())
        if (auto audio = VEAudio::fromJson(*it))
            m->m_audio = audio;
    vj::readInt(j, "selectedSubtitle", m->m_selectedSubtitle);
    vj::readString(j, "filePath", m->m_filePath);
    vj::readDouble(j, "mediaOriginTime", m->m_mediaOriginTime);
    vj::readDouble(j, "mediaTotalTime", m->m_mediaTotalTime);
    vj::readDouble(j, "mediaLeftTime", m->m_mediaLeftTime);
    vj::readDouble(j, "mediaRightTime", m->m_mediaRightTime);
    if (auto it = j.find("transitionModel"); it != j.end() && it->is_object()) {
        json inner = *it;
        // Removing the nested key from a copy limits the recursion to one level, matching what
        // toJson() writes, however deep the record goes.
        inner.erase("transitionModel");
        m->m_transitionModel = fromJson(inner);
    }
    vj::readString(j, "name", m->m_name);
    vj::readString(j, "strDisplayText", m->m_strDisplayText);
    vj::readString(j, "cover", m->m_cover);
    vj::readInt(j, "coverWhenShown", m->m_coverToMake);
    vj::readBool(j, "frameWhenShown", m->m_frameWhenShown);
    vj::readBool(j, "isImage", m->m_isImage);
    vj::readBool(j, "isAudio", m->m_isAudio);
    vj::readBool(j, "isVideo", m->m_isVideo);
    vj::readBool(j, "hasAudioTrack", m->m_hasAudioTrack);
    vj::readBool(j, "hasTextVideo", m->m_hasTextVideo);
    vj::readString(j, "videoEncoder", m->m_videoEncoder);
    vj::readInt(j, "videoBitRate", m->m_videoBitRate);
    vj::readFloat(j, "frameRate", m->m_frameRate);
    vj::readFloat(j, "videoAspect", m->m_videoAspect);
    vj::readInt(j, "width", m->m_width);
    vj::readInt(j, "height", m->m_height);
    vj::readString(j, "audioEncoder", m->m_audioEncoder);
    vj::readInt(j, "nChannels", m->m_nChannels);
    vj::readFloat(j, "audioBitRate", m->m_audioBitRate);
    vj::readInt(j, "fileSize", m->m_fileSize);
    vj::readInt(j, "zoom", m->m_zoom);
    vj::readInt(j, "volume", m->m_volume);
    return m;
}

QString KFTrackMaterialModel::toJsonString() const
{
    // Compact output; the replace handler puts a substitute character in place of invalid UTF-8,
    // where the default handler would throw.
    return QString::fromStdString(toJson().dump(-1, ' ', false, json::error_handler_t::replace));
}

KFTrackMaterialModelPtr KFTrackMaterialModel::fromJsonString(const QString& text)
{
    // With exceptions turned off, malformed text yields a discarded value, which is answered with
    // null.
    const json j = json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded())
        return nullptr;
    return fromJson(j);
}

json KFTrackMaterialModel::toDataRecord(const QList<KFTrackMaterialModelPtr>& items)
{
    json data = json::array();
    for (const auto& item : items)
        if (item)
            data.push_back(item->toJson());
    // The inner pair starts with a string, so the braces build an object, not an array. An empty
    // list gives {"data": []}; null items are left out.
    return json{{"data", std::move(data)}};
}

QList<KFTrackMaterialModelPtr> KFTrackMaterialModel::fromDataRecord(const json& j)
{
    QList<KFTrackMaterialModelPtr> items;
    if (!j.is_object())
        return items;
    auto it = j.find("data");
    if (it == j.end() || !it->is_array())
        return items;
    for (const auto& e : *it)
        if (auto item = fromJson(e))
            items.append(item);
    return items;
}

bool KFTrackMaterialModel::fitMissingPlacement(double aspect)
{
    const uint64_t k = m_materialType;
    const bool pip = k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
    const bool main = k == KFMaterialTypeVideo || k == KFMaterialTypeImage || k == KFMaterialTypeSticker;
    // A zero rectangle is the mark of a missing placement, so a rectangle set earlier is never
    // replaced.
    if (!m_media || !(pip || main) || !ve::rectIsZero(m_media->showRect()))
        return false;
    const double w = double(m_width), h = double(m_height);
    // Only the picture-in-picture branch touches the PIP flag and scale; a main-track item keeps
    // the ones it has. For a 16:9 frame the caller passes about 1.778, against a height of 1.
    if (pip) {
        m_media->setIsInPIP(true);
        m_media->setScale(0.5f);
        m_media->setShowRect(VEMedia::showMediaInPIPVideo(w, h, aspect, 1.0));
    } else {
        m_media->setShowRect(VEMedia::showMedia(w, h, aspect, 1.0));
    }
    return true;
}
