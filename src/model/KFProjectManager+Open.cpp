#include "KFProjectManager+Open.h"

#include "KFProjectManager+Save.h"
#include "ProjectFileReader.h"
#include "KFTrackMaterialModel.h"
#include "ProjectItemMapping.h"
#include "StringUtils.h"
#include "VEProjectChange.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

namespace {

// The project before the pending open, put back when the open is discarded.
struct ProjectBefore {
    QString projectFile;
    KFProjectModelPtr projectModel;
    QList<QByteArray> unknownHeaderKeys;
    KFAspectRationType aspectRationType = 0;
    double aspectRationValue = 0.0;
    QString aspectRationString;
};

std::mutex g_pendingMutex;
std::optional<ProjectBefore> g_before;
// Counts successful openFile() calls; a load belongs to the one before it.
uint64_t g_generation = 0;

// Held for the whole of a load, so that a load started after a cancel waits
// for the cancelled one to end instead of sharing its counters.
std::mutex g_loadMutex;
std::atomic<int> g_loadsRunning{0};

// Raised by cancelReads(): a read started before stops at its next check.
std::atomic<uint64_t> g_readEpoch{0};
std::atomic<int> g_readsRunning{0};

struct RunningLoad {
    RunningLoad() { ++g_loadsRunning; }
    ~RunningLoad() { --g_loadsRunning; }
};

} // namespace

KFProjectOpenResult KFProjectOpening::openFile(const QString& path)
{
    return adoptFile(path, readFile(path));
}

ProjectFileReader::Result KFProjectOpening::readFile(const QString& path)
{
    if (path.isEmpty()) {
        ProjectFileReader::Result none;
        none.errorMessage = QCoreApplication::translate("KFProjectOpening", "No project file was chosen.");
        return none;
    }
    ++g_readsRunning;
    const uint64_t epoch = g_readEpoch.load();
    ProjectFileReader::Result read =
        ProjectFileReader::readFile(path, [epoch] { return g_readEpoch.load() != epoch; });
    --g_readsRunning;
    return read;
}

void KFProjectOpening::cancelReads()
{
    ++g_readEpoch;
}

bool KFProjectOpening::isReadRunning()
{
    return g_readsRunning.load() > 0;
}

KFProjectOpenResult KFProjectOpening::adoptFile(const QString& path, const ProjectFileReader::Result& read)
{
    if (!read.ok())
        return {false, read.errorMessage};

    KFProjectManager& pm = KFProjectManager::sharedManager();
    {
        std::lock_guard lock(g_pendingMutex);
        if (!g_before) {
            g_before = ProjectBefore{pm.projectFile(), pm.projectModel(), pm.unknownHeaderKeys(),
                                     pm.aspectRationType(), pm.aspectRationValue(), pm.aspectRationString()};
        }
        ++g_generation;
    }
    pm.setProjectFile(QFileInfo(path).absoluteFilePath());
    pm.setProjectModel(read.model);
    // The name of the project a draft holds the work of is the draft's alone: a draft
    // opened as a file (a copy of it, say) must not carry it into the project's saves.
    KFPVEUnknownKeys headerKeys = read.model->UnknownKeys;
    KFProjectSaving::takeDraftOwner(headerKeys);
    pm.setUnknownHeaderKeys(headerKeys);
    pm.setAspectRationType(read.model->AspectRation);
    if (read.model->TimeLine.isEmpty())
        pm.setProjectFile(QString(QLatin1String("")));
    return {true, QString()};
}

KFProjectOpenResult KFProjectOpening::openDraftFile()
{
    const QString draft = KFProjectSaving::draftFilePath();
    if (draft.isEmpty())
        return {false, QString()};
    return openFile(draft);
}

static void restoreEmptyRows(KFProjectOpening::LoadResult& result, int64_t filterRows, int64_t overlayRows);

// The main row plays its clips one after the other. A clip saved to begin before the
// clip before it ends (two at one place) would play over it, and the film come out
// shorter than its clips: it is placed at that clip's end, and named.
static void sequenceMainRow(const ProjectItemMapping::ItemList& items, QStringList* moved)
{
    ve::ProjectChangeSuppressor noChange;
    ProjectItemMapping::ItemList byStart;
    for (const auto& item : items)
        if (item)
            byStart.append(item);
    std::stable_sort(byStart.begin(), byStart.end(), [](const auto& a, const auto& b) {
        return a->mediaOriginTime() < b->mediaOriginTime();
    });
    constexpr double kSameTime = 1e-6; // a microsecond, the file's unit
    double end = 0;
    for (const auto& item : std::as_const(byStart)) {
        const double start = item->mediaOriginTime();
        if (start < end - kSameTime) {
            item->setMediaOriginTime(end);
            const QString name = item->name().isEmpty() ? QFileInfo(item->filePath()).fileName() : item->name();
            moved->append(QCoreApplication::translate("KFProjectOpening", "%1 (from %2 s to %3 s)")
                              .arg(name, QString::number(start, 'f', 2), QString::number(end, 'f', 2)));
        }
        end = std::max(end, item->endTimeOnTimeline());
    }
}

KFProjectOpening::LoadResult KFProjectOpening::initProjectData(const ProgressBlock& progress)
{
    RunningLoad running;
    std::lock_guard loadLock(g_loadMutex);
    KFProjectManager& pm = KFProjectManager::sharedManager();
    uint64_t generation = 0;
    {
        std::lock_guard lock(g_pendingMutex);
        generation = g_generation;
    }
    const KFProjectModelPtr model = pm.projectModel();

    // The lines are renumbered and ordered when the file is read; a record
    // tree set by other means is ordered here as well (lines of type 7 or more
    // are dropped, the rest ordered by type and LineIndex, stable).
    LineList lines;
    if (model) {
        for (const auto& line : model->TimeLine)
            if (line && line->LineType < 7)
                lines.append(line);
    }
    std::stable_sort(lines.begin(), lines.end(), [](const KFPVETimeLineModelPtr& a, const KFPVETimeLineModelPtr& b) {
        if (a->LineType != b->LineType)
            return a->LineType < b->LineType;
        return a->LineIndex < b->LineIndex;
    });

    pm.setIsCancelOpen(false);
    pm.setMaterialCount(0);
    pm.setProgressCount(0);
    int64_t count = 0;
    for (const auto& line : lines)
        count += line->MaterialList.size();
    pm.setMaterialCount(count);

    LoadResult result = setupTrackData(lines, progress);
    if (model)
        restoreEmptyRows(result, model->FilterCount, model->OverlayCount);
    if (model && KFPVE::isNewerProjectVersion(model->ProjectVer))
        result.notes.newerVersion = model->ProjectVer;
    result.cancelled = result.cancelled || pm.isCancelOpen();
    result.generation = generation;
    return result;
}

// The effects and overlay rows a project saved empty have no line in the file;
// the header's counts (which count empty rows) bring them back, in their
// place by type, so that the project saves again as it was read.
static void restoreEmptyRows(KFProjectOpening::LoadResult& result, int64_t filterRows, int64_t overlayRows)
{
    for (const auto& [type, wanted] : {std::pair<int64_t, int64_t>{3, filterRows}, {4, overlayRows}}) {
        bool present = false;
        qsizetype at = result.rows.size();
        for (qsizetype r = result.rows.size() - 1; r >= 0; --r) {
            const int64_t t = result.rows.at(r)->trackType();
            present = present || t == type;
            if (t > type)
                at = r;
        }
        if (present || wanted <= 0)
            continue;
        const qsizetype n = std::min<int64_t>(wanted, 2);
        for (qsizetype k = 0; k < n; ++k)
            result.rows.insert(at, KFTrackCategoryModel::create(type));
        KFProjectOpening::MaterialDic shifted;
        for (auto it = result.items.cbegin(); it != result.items.cend(); ++it) {
            const qsizetype r = it.key().toLongLong();
            shifted.insert(QString::number(r >= at ? r + n : r), it.value());
        }
        result.items = shifted;
    }
}

KFProjectOpening::LoadResult KFProjectOpening::setupTrackData(const LineList& sortedLines,
                                                              const ProgressBlock& progress)
{
    LoadResult result;
    int64_t counts[8] = {};
    bool extraRowAdded[8] = {};
    auto appendRow = [&](int64_t type) {
        result.rows.append(KFTrackCategoryModel::create(type));
        if (type >= 0 && type < 8)
            ++counts[type];
    };
    // An extra empty row of `type`, once per load, while the type has at most
    // `limit` rows (or exactly one for the effects and overlay groups).
    auto extraRow = [&](int64_t type, bool exactlyOne) {
        if (extraRowAdded[type])
            return;
        if (exactlyOne ? counts[type] != 1 : counts[type] > 9)
            return;
        appendRow(type);
        extraRowAdded[type] = true;
    };

    qsizetype lastLine = -1;
    for (qsizetype li = 0; li < sortedLines.size(); ++li)
        if (sortedLines.at(li) && sortedLines.at(li)->LineType <= 6)
            lastLine = li;
    for (qsizetype li = 0; li < sortedLines.size(); ++li) {
        const KFPVETimeLineModelPtr& line = sortedLines.at(li);
        if (!line || line->LineType > 6)
            continue; // not a row of the timeline
        const int64_t t = static_cast<int64_t>(line->LineType);
        if (t != 0 && counts[0] == 0)
            appendRow(0);
        if (t > 1)
            extraRow(1, false);
        if (t > 2)
            extraRow(2, false);
        if (t > 3)
            extraRow(3, true);
        if (t > 4)
            extraRow(4, true);
        if (t > 5)
            extraRow(5, false);

        const int64_t before = counts[t];
        appendRow(t);
        result.rows.last()->setUnknownKeys(line->UnknownKeys);
        ProjectItemMapping::ItemList items =
            ProjectItemMapping::recordsToItems(line->MaterialList, static_cast<uint64_t>(t), progress, &result.notes);
        // A row's clips are written last first (the main line then by start
        // time); read back into the row's order, so that overlapping clips
        // stack as they did and the next save writes the same line.
        if (t != 0)
            std::reverse(items.begin(), items.end());
        else
            sequenceMainRow(items, &result.notes.sequenced);
        if (!items.isEmpty())
            result.items.insert(QString::number(result.rows.size() - 1), items);
        for (const auto& item : items) {
            if (!item || !item->isOffline())
                continue;
            QStringList& list = item->offline() == KFTrackMaterialModel::Offline::Missing ? result.notes.missing
                                                                                           : result.notes.unreadable;
            const QString name =
                item->filePath().isEmpty() ? item->name() : QDir::toNativeSeparators(item->filePath());
            if (!list.contains(name))
                list.append(name);
        }

        // After the last line, its group gets its empty row too. An effects or overlay
        // group of one row gets a second one, as before a later line: a group of two
        // (the editor's own pair, both used) gets no third, or every save and reopen
        // would add one.
        const bool last = li == lastLine;
        const bool groupedType = t == 1 || t == 2 || t == 5;
        const bool pairedType = t == 3 || t == 4;
        if (last && ((groupedType && before <= 9) || (pairedType && before == 0)))
            appendRow(t);
    }
    for (int64_t type : {1, 2, 5})
        if (counts[type] == 0)
            appendRow(type);
    // A project without any line still gets its main row, first.
    if (counts[0] == 0) {
        result.rows.prepend(KFTrackCategoryModel::create(0));
        MaterialDic shifted;
        for (auto it = result.items.cbegin(); it != result.items.cend(); ++it)
            shifted.insert(QString::number(it.key().toLongLong() + 1), it.value());
        result.items = shifted;
    }
    result.cancelled = KFProjectManager::sharedManager().isCancelOpen();
    return result;
}

static QString notesText(const MappingNotes& notes);

QString KFProjectOpening::notesMessage(const MappingNotes& notes)
{
    // Names and paths come from the file: each is cut short, and a long list is
    // cut after its first lines, so that the message stays one to read (and to lay out).
    static constexpr qsizetype kShownLines = 30;
    auto listed = [](const QStringList& lines) {
        QStringList shown;
        for (qsizetype i = 0; i < std::min(lines.size(), kShownLines); ++i)
            shown << kf::shortenedForDisplay(lines.at(i));
        if (lines.size() > kShownLines)
            shown << QCoreApplication::translate("KFProjectOpening", "… and %1 more").arg(lines.size() - kShownLines);
        return shown;
    };
    MappingNotes shown;
    shown.newerVersion = kf::shortenedForDisplay(notes.newerVersion);
    shown.unrestored = listed(notes.unrestored);
    shown.unfetched = listed(notes.unfetched);
    shown.refused = listed(notes.refused);
    shown.damaged = listed(notes.damaged);
    shown.speeds = listed(notes.speeds);
    shown.ranges = listed(notes.ranges);
    shown.missing = listed(notes.missing);
    shown.unreadable = listed(notes.unreadable);
    shown.layers = listed(notes.layers);
    shown.placed = listed(notes.placed);
    shown.sequenced = listed(notes.sequenced);
    shown.undrawn = listed(notes.undrawn);
    return notesText(shown);
}

static QString notesText(const MappingNotes& notes)
{
    QStringList parts;
    if (!notes.newerVersion.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "This project was saved by a newer version of the editor (%1). The "
                                             "settings of the project, its tracks, clips, transitions, regions and "
                                             "text layers that this version does not know are kept and saved back "
                                             "unchanged, but are not shown or played here.")
                     .arg(notes.newerVersion);
    if (!notes.unrestored.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These library materials are not on this computer, were not in the "
                                             "archive and are unknown to the material library, so they could not "
                                             "be restored and do not show:\n%1")
                     .arg(notes.unrestored.join(QLatin1Char('\n')));
    if (!notes.refused.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These paths in the project file lead outside the folders they belong "
                                             "in, or name no mask of the editor's; the editor does not use them, and "
                                             "the next save leaves them out:\n%1")
                     .arg(notes.refused.join(QLatin1Char('\n')));
    if (!notes.unfetched.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These materials could not be downloaded and show no picture or "
                                             "sound; they stay in the project and are fetched again when it is "
                                             "next opened:\n%1")
                     .arg(notes.unfetched.join(QLatin1Char('\n')));
    if (!notes.damaged.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These items are damaged in the project file (their end lies before "
                                             "their start) and were left out:\n%1")
                     .arg(notes.damaged.join(QLatin1Char('\n')));
    if (!notes.speeds.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These items were saved with a speed the editor does not offer; they "
                                             "play at the nearest one it offers (%1x to %2x):\n%3")
                     .arg(KFPVE::kMinSpeed)
                     .arg(KFPVE::kMaxSpeed)
                     .arg(notes.speeds.join(QLatin1Char('\n')));
    if (!notes.ranges.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These items were saved with a volume, fade or zoom-region time "
                                             "beyond what the editor offers (volume 0 to %1%, fades 0 to %2 s, "
                                             "times within %3 hours); they take the nearest value it offers:\n%4")
                     .arg(qRound(KFPVE::kMaxVolume * 100))
                     .arg(KFPVE::kMaxFadeMicros / 1000000)
                     .arg(KFPVE::kMaxProjectHours)
                     .arg(notes.ranges.join(QLatin1Char('\n')));
    if (!notes.missing.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These media files are missing; their clips are kept in the project and "
                                             "show black until the files are back:\n%1")
                     .arg(notes.missing.join(QLatin1Char('\n')));
    if (!notes.unreadable.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These media files cannot be read (damaged or not media); their clips "
                                             "are kept in the project and show black:\n%1")
                     .arg(notes.unreadable.join(QLatin1Char('\n')));
    if (!notes.layers.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These text templates now hold another number of layers than their "
                                             "items were saved with. Every saved layer and its text is kept as it "
                                             "was; a layer the template gained shows the template's own text:\n%1")
                     .arg(notes.layers.join(QLatin1Char('\n')));
    if (!notes.placed.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These clips were saved without a place in the picture; they are shown "
                                             "fitted into it (at half size on a picture-in-picture track), as when "
                                             "they are added, and the next save keeps that place:\n%1")
                     .arg(notes.placed.join(QLatin1Char('\n')));
    if (!notes.undrawn.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These clips hold settings that this version does not draw, neither "
                                             "here nor in an export; those kept are saved back unchanged, the "
                                             "others are left out of the next save:\n%1")
                     .arg(notes.undrawn.join(QLatin1Char('\n')));
    if (!notes.sequenced.isEmpty())
        parts << QCoreApplication::translate("KFProjectOpening",
                                             "These clips of the main track were saved at the place of the clip "
                                             "before them; the main track plays its clips one after the other, so "
                                             "they now follow it, and the next save keeps that place:\n%1")
                     .arg(notes.sequenced.join(QLatin1Char('\n')));
    return parts.join(QStringLiteral("\n\n"));
}

bool KFProjectOpening::finishLoad(const LoadResult& result)
{
    {
        std::lock_guard lock(g_pendingMutex);
        if (result.generation != g_generation)
            return false; // a newer open has begun since
    }
    if (result.cancelled) {
        discardOpen();
        return false;
    }
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(result.rows);
    pm.setMaterialArrayDic(result.items);
    std::lock_guard lock(g_pendingMutex);
    g_before.reset();
    return true;
}

void KFProjectOpening::discardOpen()
{
    std::optional<ProjectBefore> before;
    {
        std::lock_guard lock(g_pendingMutex);
        before.swap(g_before);
    }
    if (!before)
        return;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(before->projectFile);
    pm.setProjectModel(before->projectModel);
    pm.setUnknownHeaderKeys(before->unknownHeaderKeys);
    pm.setAspectRationType(before->aspectRationType);
    pm.setAspectRationValue(before->aspectRationValue);
    pm.setAspectRationString(before->aspectRationString);
}

bool KFProjectOpening::isOpenPending()
{
    std::lock_guard lock(g_pendingMutex);
    return g_before.has_value();
}

bool KFProjectOpening::isLoadRunning()
{
    return g_loadsRunning.load() > 0;
}
