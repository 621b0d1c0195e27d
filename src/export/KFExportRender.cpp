/*
 * Turns a project into a composition ready for encoding and gives that composition its output
 * settings. Project text is parsed into rows and items, which build() places in a new composition;
 * setOutput() then writes the path, codecs and rates to the same handle. saveText() goes the other
 * way, and nameAsLive() links items read back from text to those of the open timeline. The shared
 * project manager is common state: reading borrows its cancel flag and progress count and puts
 * them back, while build() takes the picture shape from it, so the shape must be set beforehand.
 */
#include "KFExportRender.h"

#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFSettingViewController.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "ProjectFileReader.h"
#include "ProjectMark.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "rdve_output.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace KFExportRender {

namespace {
// The 64-bit value is clamped before narrowing, so an oversized number stops at the int limit
// instead of wrapping. Only leading digits count: "29.97" gives 29, and a text without any gives
// 0.
int toInt(const QString& s) { return int(std::clamp<int64_t>(KFExportModel::intValue(s), INT32_MIN, INT32_MAX)); }

// The row an item of `kind` lies on.
int64_t trackTypeOfKind(uint64_t kind)
{
    switch (kind) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker: return KFTrackTypeMain;
    case KFMaterialTypeText:
    case KFMaterialTypeTextTemplate: return KFTrackTypeText;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect: return KFTrackTypeEffect;
    case KFMaterialTypeOverlay: return KFTrackTypeOverlay;
    case KFMaterialTypeAudio: return KFTrackTypeMusic;
    default: return KFTrackTypePIP;
    }
}

int64_t trackTypeOfRow(const KFProjectManager::MaterialList& row)
{
    // The first non-null item decides for the whole row; later items are not compared with it.
    for (const auto& item : row)
        if (item)
            return trackTypeOfKind(item->materialType());
    return KFTrackTypePIP; // no line is written for an empty row
}

// Rows for items that come without their timeline: row i takes the kind of its items.
KFProjectManager::CategoryList rowsOfItems(const KFProjectManager::MaterialDic& items)
{
    // The row count is the highest usable key plus one, so keys "0" and "3" give four rows, the
    // two between them without items. Keys that are not numbers, or lie outside 0 to 65535, are
    // passed over, which bounds the list a stray key can cause.
    qsizetype count = 0;
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        bool number = false;
        const qsizetype row = it.key().toLongLong(&number);
        if (number && row >= 0 && row < (1 << 16))
            count = std::max(count, row + 1);
    }
    KFProjectManager::CategoryList rows;
    for (qsizetype i = 0; i < count; ++i)
        rows.append(KFTrackCategoryModel::create(trackTypeOfRow(items.value(QString::number(i)))));
    return rows;
}

// The rows that hold items, in stacking order, with their track type.
QList<std::pair<int64_t, KFProjectManager::MaterialList>> filledRows(const KFProjectManager::MaterialDic& items,
                                                                     const KFProjectManager::CategoryList* rows)
{
    QList<std::pair<int64_t, KFProjectManager::MaterialList>> out;
    for (const QString& key : KFProjectManager::rowOrder(items)) {
        const KFProjectManager::MaterialList row = items.value(key);
        if (row.isEmpty())
            continue;
        const qsizetype i = key.toLongLong();
        // The timeline's own track type wins where there is one; otherwise the type is derived
        // from the row's items.
        const int64_t type =
            rows && i >= 0 && i < rows->size() && rows->at(i) ? rows->at(i)->trackType() : trackTypeOfRow(row);
        out.append({type, row});
    }
    return out;
}
} // namespace

Project readText(const QByteArray& text)
{
    Project p;
    ProjectFileReader::Result read = ProjectFileReader::parse(text);
    if (!read.ok()) {
        p.failure = !read.errorMessage.isEmpty()
                        ? read.errorMessage
                        : QCoreApplication::translate("KFExportRender", "the project cannot be read");
        return p;
    }
    if (KFProjectOpening::isLoadRunning()) { // its cancel and counters are its own
        p.failure = QCoreApplication::translate("KFExportRender", "a project is being opened");
        return p;
    }
    // The lines are put in order first, because the list collected below keeps the order it finds.
    KFPVE::orderLines(*read.model);
    KFProjectOpening::LineList lines;
    for (const auto& line : std::as_const(read.model->TimeLine))
        if (line)
            lines.append(line);
    // The reading of items stops at an open's cancel, which stays set after a cancelled
    // open until the next one: this reading is no open, and must not come out empty.
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const bool cancelled = pm.isCancelOpen();
    const int64_t progress = pm.progressCount();
    pm.setIsCancelOpen(false);
    KFProjectOpening::LoadResult load = KFProjectOpening::setupTrackData(lines);
    pm.setIsCancelOpen(cancelled);
    pm.setProgressCount(progress);
    p.rows = std::move(load.rows);
    p.items = std::move(load.items);
    p.notes = std::move(load.notes);
    // This has to follow the move of the notes above, which replaces the whole structure and would
    // wipe the version.
    if (KFPVE::isNewerProjectVersion(read.model->ProjectVer))
        p.notes.newerVersion = read.model->ProjectVer;
    return p;
}

QByteArray saveText(const KFProjectManager::MaterialDic& items)
{
    ProjectMark& mark = ProjectMark::shared();
    ProjectMark::State state = mark.stateNow();
    // The marked state serves only if it has a source and holds exactly these items. Otherwise
    // rows are rebuilt from the items' kinds and the length comes from the project manager, so
    // that rows, items and time belong together.
    if (!mark.hasSource() || state.items != items) {
        state.rows = rowsOfItems(items);
        state.items = items;
        state.totalTime = KFProjectManager::sharedManager().totalTime();
    }
    return ProjectMark::textOf(state);
}

void nameAsLive(QList<KFExportCompositionBuilder::Unavailable>* unavailable, const Project& read,
                const KFProjectManager::MaterialDic& live)
{
    if (!unavailable || unavailable->isEmpty())
        return;
    // A save writes one line per row that holds items, and the reader gives them back
    // in the same order within a track type; the main track's items by start time (in
    // the timeline's order at one start), the other rows' items in their order.
    QHash<const KFTrackMaterialModel*, KFTrackMaterialModelPtr> liveOf;
    // The live side comes without its timeline, so its types follow from the items; the read side
    // has rows that state theirs.
    const auto liveRows = filledRows(live, nullptr);
    const auto readRows = filledRows(read.items, &read.rows);
    // One cursor per track type walks the live rows. With live types main, text, overlay, text,
    // the first text row read takes index 1 and the second moves on to index 3.
    QHash<int64_t, qsizetype> nextLive;
    for (const auto& [type, readItems] : readRows) {
        qsizetype& at = nextLive[type];
        while (at < liveRows.size() && liveRows.at(at).first != type)
            ++at;
        if (at >= liveRows.size())
            continue;
        // The cursor advances even if the row is then skipped for a differing item count, so the
        // next row of this type still meets its own counterpart.
        KFProjectManager::MaterialList liveItems = liveRows.at(at++).second;
        liveItems.removeAll(nullptr);
        if (type == KFTrackTypeMain)
            std::stable_sort(liveItems.begin(), liveItems.end(), [](const auto& a, const auto& b) {
                return KFPVE::secondsToUnsignedMicros(a->mediaOriginTime())
                    < KFPVE::secondsToUnsignedMicros(b->mediaOriginTime());
            });
        if (liveItems.size() != readItems.size())
            continue; // a record was left out on reading: its row keeps the read names
        for (qsizetype i = 0; i < readItems.size(); ++i)
            if (readItems.at(i) && readItems.at(i)->materialType() == liveItems.at(i)->materialType())
                liveOf.insert(readItems.at(i).get(), liveItems.at(i));
    }
    // Items without a live counterpart keep the read one.
    for (auto& u : *unavailable)
        if (u.item)
            u.item = liveOf.value(u.item.get(), u.item);
}

KFExportModel dialogDefaults(KFExportFormat format)
{
    // The dialog opens on its first format and merges the chosen one over it.
    KFExportParameterData data(KFExportParameterData::shareParameterData().configDictionary());
    // The order matters: keys the chosen format's record lacks keep the values loaded here. The
    // holder is a local copy, so the shared settings stay untouched.
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.setParameterArrayWithFormat(format);
    KFExportModel m = data.exportModel;
    // The second default rate, where there is one, replaces the first entry of the list as the bit
    // rate.
    const QStringList rates = KFSettingViewController::defaultBitRates().value(data.exportFormatString());
    if (rates.size() >= 2)
        m.b = rates.at(1);
    return m;
}

bool formatForPath(const QString& path, KFExportFormat* format)
{
    // The case of the extension is ignored, so "film.MP4" yields 0. On no match the caller's
    // format is left unchanged.
    const QString ext = QFileInfo(path).suffix().toLower();
    for (KFExportFormat f = 0; f < 8; ++f) {
        if (KFExportFormatEnum::stringFromFormat(f) == ext) {
            if (format)
                *format = f;
            return true;
        }
    }
    return false;
}

QSize composedFrame(const QSize& written, double shape)
{
    const int W = written.width(), H = written.height();
    // The negated comparison also catches a NaN shape.
    if (!(shape > 0) || !std::isfinite(shape) || W < 2 || H < 2)
        return written;
    // Within one percent the written size is kept: 854 x 480 is about 0.08 percent off 16:9.
    if (std::abs(double(W) / H / shape - 1) <= 0.01)
        return written;
    const auto even = [](double v) { return std::max(2, int(std::floor(v / 2)) * 2); };
    // The longer side is cut to fit the shape, and both sides end up even. For 1920 x 1080 and a
    // 9:16 shape, 1080 * 0.5625 = 607.5 becomes 606, giving 606 x 1080.
    return double(W) / H > shape ? QSize(std::min(W, even(H * shape)), H & ~1)
                                 : QSize(W & ~1, std::min(H, even(W / shape)));
}

int64_t filmEnd(const KFProjectManager::MaterialDic& rows)
{
    // Stays 0 when there are no items.
    int64_t end = 0;
    for (const auto& row : rows)
        for (const auto& item : row)
            if (item)
                end = std::max(end, VECompositionBuilder::timesOf(*item).timedEnd(item->playSpeed()));
    return end;
}

Composition build(const KFProjectManager::MaterialDic& rows, const KFExportModel& m, bool hasVideo)
{
    Composition c;
    c.handle = rdVEVirtualVideoCreate();
    if (!c.handle) {
        c.failure = QCoreApplication::translate("KFExportRender", "the export cannot be created");
        return c;
    }
    const QSize written(int(std::clamp<int64_t>(m.width, 0, 1 << 16)), int(std::clamp<int64_t>(m.height, 0, 1 << 16)));
    const QSize size = composedFrame(written, KFProjectManager::sharedManager().aspectRationValue());
    // The written size is passed separately only when the composed frame differs from it. If
    // either call fails, the handle is destroyed and cleared here, so the caller gets a failure
    // text and no handle. Sound-only exports skip both calls.
    if (hasVideo && (rdVESetFrameSize(c.handle, size.width(), size.height()) < 0 ||
                     (size != written && rdVESetExportPictureSize(c.handle, written.width(), written.height()) < 0))) {
        rdVEVirtualVideoDestory(c.handle);
        c.handle = nullptr;
        c.failure = QCoreApplication::translate("KFExportRender", "the encoder does not take the picture size %1 x %2")
                        .arg(m.width)
                        .arg(m.height);
        return c;
    }
    KFExportCompositionBuilder builder(c.handle, hasVideo, hasVideo ? size : QSize());
    builder.addRows(rows);
    // The end is taken from all the given items, including those the builder reports as
    // unavailable, so a missing last clip does not lower this minimum.
    rdVESetMinimumDuration(c.handle, filmEnd(rows));
    c.unavailable = builder.unavailable();
    return c;
}

void setOutput(VE_COMPOSITION c, const QString& path, const KFExportModel& m, bool hasVideo, bool hasAudio)
{
    // The bytes sit in a named variable so that the pointer passed on stays valid during the call;
    // the codec names below are held the same way.
    const QByteArray out = kf::charValue(path);
    rdVESetOutPath(c, kf::cString(out));
    if (hasVideo) {
        const QByteArray codec = kf::charValue(m.vcodec);
        rdVESetVideoCodec(c, kf::cString(codec));
        rdVESetFPS(c, double(toInt(m.r)));
        rdVESetVideoBitrate(c, toInt(m.b));
    }
    if (hasAudio) {
        const QByteArray codec = kf::charValue(m.acodec);
        rdVESetAudioCodec(c, kf::cString(codec));
        rdVESetAudioChannels(c, toInt(m.ac));
        rdVESetAudioSamples(c, toInt(m.ar));
        rdVESetAudioBitrate(c, toInt(m.ab));
    }
}

} // namespace KFExportRender
