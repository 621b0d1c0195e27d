// A main-track move that trades places between clips a save cannot tell apart
// (two copies of one picture, of one length) leaves the project as it was:
// it is put back, so that it marks nothing and leaves no step that undoes
// nothing. The track is compared as the project file writes it.
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "ProjectFileWriter.h"

#include <QPair>
#include <QSet>

#include <cmath>

QByteArray KFTrackContent::mainTrackSavedText() const
{
    const QString main = QStringLiteral("0");
    if (m_dataSourceArray.isEmpty())
        return QByteArray();
    KFProjectSaving::MaterialDic items;
    QList<KFTrackMaterialModelPtr>& row = items[main];
    for (KFTrackMaterialView* v : m_materialViewDic.value(main))
        if (v && v->materialModel())
            row.append(v->materialModel());
    const CategoryList rows{m_dataSourceArray.first()};
    const KFProjectModelPtr model = KFProjectSaving::buildProjectModel(ProjectFileWriter::Header{}, rows, items);
    return model ? ProjectFileWriter::toText(*model) : QByteArray();
}

void KFTrackContent::keepMainTrackTextAtPress()
{
    m_pressMainText.clear();
    // Only a press on the main track that holds two items of one file and one
    // length (to the microsecond a file stores) is written out.
    if (m_currentKey != QStringLiteral("0"))
        return;
    QSet<QPair<QString, qint64>> kinds;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        if (!v || !v->materialModel())
            continue;
        const KFTrackMaterialModelPtr m = v->materialModel();
        const QPair<QString, qint64> kind(m->filePath(), std::llround(m->durationOnTimeline() * 1000000.0));
        if (kinds.contains(kind)) {
            m_pressMainText = mainTrackSavedText();
            return;
        }
        kinds.insert(kind);
    }
}

bool KFTrackContent::mainTrackAsAtPress() const
{
    if (m_pressMainText.isEmpty())
        return false;
    // Only a move that changed the order: one that leaves it is no trade.
    bool reordered = false;
    for (const MainTrackTimes& t : m_pressMainTimes)
        for (KFTrackMaterialView* v : m_mainTrackMaterialArray)
            if (v && v->materialModel().get() == t.item && v->materialModel()->mediaOriginTime() != t.origin)
                reordered = true;
    return reordered && mainTrackSavedText() == m_pressMainText;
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
