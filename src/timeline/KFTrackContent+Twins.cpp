// A main-track move that trades places between clips a save cannot tell apart
// (two copies of one picture, of one length) leaves the project as it was:
// it is put back, so that it marks nothing and leaves no step that undoes
// nothing. The track is compared as the project file writes it.
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "ProjectFileWriter.h"

#include <QSet>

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
    QSet<QString> files;
    for (KFTrackMaterialView* v : std::as_const(m_mainTrackMaterialArray)) {
        if (!v || !v->materialModel())
            continue;
        const QString file = v->materialModel()->filePath();
        if (files.contains(file)) {
            m_pressMainText = mainTrackSavedText();
            return;
        }
        files.insert(file);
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
