// A main-track move that trades places between clips a save cannot tell apart
// (two copies of one picture, of one length) leaves the project as it was:
// it is put back, so that it marks nothing and leaves no step that undoes
// nothing. The track is compared as the project file writes it: its records
// in order of start (those of one start in the row's order), where only the
// places that changed hands need their records written to be compared.
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFProjectModel.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"

#include <QHash>
#include <QPair>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// One item's record on the main track as a save writes it, its place left
// out (start 0, the end its length after the start).
QByteArray recordTextApartFromPlace(const KFTrackMaterialModelPtr& item, int64_t trackType)
{
    const std::optional<uint64_t> lineType = KFPVE::lineTypeForTrackType(trackType);
    if (!lineType)
        return QByteArray();
    ProjectFileWriter::Track track;
    track.trackType = trackType;
    track.materials = ProjectItemMapping::itemsToRecords({item}, *lineType, false);
    for (const KFPVEMaterialModelPtr& r : std::as_const(track.materials)) {
        r->EndTimeLine -= r->StartTimeLine;
        r->StartTimeLine = 0;
    }
    const KFProjectModelPtr model = ProjectFileWriter::buildProjectModel(ProjectFileWriter::Header{}, {track});
    return model ? ProjectFileWriter::toText(*model) : QByteArray();
}

} // namespace

void KFTrackContent::keepMainTrackTextAtPress()
{
    m_pressMainTwins = false;
    // Only a press on the main track that holds two items of one file and one
    // length (to the microsecond a file stores) is looked at again.
    if (m_currentKey != QStringLiteral("0"))
        return;
    QSet<QPair<QString, qint64>> kinds;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        if (!v || !v->materialModel())
            continue;
        const KFTrackMaterialModelPtr m = v->materialModel();
        const QPair<QString, qint64> kind(m->filePath(), std::llround(m->durationOnTimeline() * 1000000.0));
        if (kinds.contains(kind)) {
            m_pressMainTwins = true;
            return;
        }
        kinds.insert(kind);
    }
}

bool KFTrackContent::mainTrackAsAtPress() const
{
    if (!m_pressMainTwins || m_dataSourceArray.isEmpty() || !m_dataSourceArray.first())
        return false;
    QHash<const KFTrackMaterialModel*, const MainTrackTimes*> atPress;
    atPress.reserve(qsizetype(m_pressMainTimes.size()));
    for (const MainTrackTimes& t : m_pressMainTimes)
        if (t.item)
            atPress.insert(t.item, &t);
    // The main row's items in the order a save writes them, at the press and
    // now: by start to the microsecond, those of one start in the row's order.
    // A move changes starts only; anything else is no trade.
    struct Place {
        uint64_t start = 0;
        qsizetype row = 0;
        KFTrackMaterialModelPtr item;
    };
    std::vector<Place> before, now;
    bool reordered = false;
    const ViewList row = m_materialViewDic.value(QStringLiteral("0"));
    for (qsizetype i = 0; i < row.size(); ++i) {
        const KFTrackMaterialModelPtr m = row.at(i) ? row.at(i)->materialModel() : nullptr;
        if (!m)
            continue;
        const MainTrackTimes* t = atPress.value(m.get());
        if (!t || t->left != m->mediaLeftTime() || t->right != m->mediaRightTime())
            return false;
        reordered = reordered || t->origin != m->mediaOriginTime();
        before.push_back({KFPVE::secondsToUnsignedMicros(t->origin), i, m});
        now.push_back({KFPVE::secondsToUnsignedMicros(m->mediaOriginTime()), i, m});
    }
    // Only a move that changed the order: one that leaves it is no trade.
    if (!reordered || qsizetype(before.size()) != atPress.size())
        return false;
    const auto byPlace = [](const Place& a, const Place& b) {
        return a.start != b.start ? a.start < b.start : a.row < b.row;
    };
    std::sort(before.begin(), before.end(), byPlace);
    std::sort(now.begin(), now.end(), byPlace);
    const int64_t trackType = m_dataSourceArray.first()->trackType();
    for (size_t k = 0; k < now.size(); ++k) {
        if (before[k].start != now[k].start)
            return false;
        if (before[k].item != now[k].item
            && recordTextApartFromPlace(before[k].item, trackType) != recordTextApartFromPlace(now[k].item, trackType))
            return false;
    }
    return true;
}

void KFTrackContent::putMainTrackBack()
{
    const double sw = m_secondWidth;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        if (!v || !v->materialModel())
            continue;
        for (const MainTrackTimes& t : m_pressMainTimes) {
            if (t.item != v->materialModel().get())
                continue;
            v->materialModel()->setMediaOriginTime(t.origin);
            const QRectF f = v->frame();
            v->setFrame(QRectF(t.origin * sw, f.y(), f.width(), f.height()));
            v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
        }
    }
}
