// Clips whose media file comes back while the project is open.
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "ProjectItemMapping.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VEPreviewRefresh.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Kinds whose clip is made from a media file of the user's own.
bool isMediaKind(uint64_t kind)
{
    switch (kind) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker:
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
    case KFMaterialTypeAudio:
        return true;
    default:
        return false;
    }
}

QString samePathForm(const QString& path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

int KFTrackContent::takeBackReturnedFiles(const QStringList& paths)
{
    // Not under an open clip page (it acts on the item's media as it holds it) nor in
    // the middle of a gesture: the next look takes the clips back.
    if (KFEditViewManager::sharedManager().editViewShowType() != 0 || gestureUnderway())
        return 0;
    QSet<QString> named;
    for (const QString& p : paths)
        if (const QString f = samePathForm(p); !f.isEmpty())
            named.insert(f);
    struct Back {
        KFTrackMaterialView* view;
        KFTrackMaterialModelPtr item;
    };
    QList<Back> back;
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        bool ok = false;
        const int r = it.key().toInt(&ok);
        if (!ok || r < 0 || r >= m_dataSourceArray.size() || !m_dataSourceArray.at(r))
            continue;
        const auto trackType = static_cast<uint64_t>(m_dataSourceArray.at(r)->trackType());
        for (KFTrackMaterialView* v : it.value()) {
            const KFTrackMaterialModelPtr item = v ? v->materialModel() : nullptr;
            if (!item || !item->offlineRecord() || !isMediaKind(item->materialType()))
                continue;
            const bool isNamed = named.contains(samePathForm(item->filePath()));
            if (!named.isEmpty() && !isNamed)
                continue;
            // A file that could not be read is read again only when the user brings it in:
            // probing it at every look would cost as much as the first time.
            if (item->offline() == KFTrackMaterialModel::Offline::Unreadable && !isNamed)
                continue;
            const KFTrackMaterialModelPtr fresh = ProjectItemMapping::readAgain(*item, trackType);
            if (!fresh || fresh->isOffline())
                continue;
            back.append({v, fresh});
        }
    }
    if (back.isEmpty())
        return 0;

    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    {
        // One preview update for them all, at the playhead.
        VECompositionBuilder::Batch batch(shared);
        ViewList rebuilt;
        for (const Back& b : back) {
            const KFTrackMaterialModelPtr item = b.view->materialModel();
            // The item keeps its identity (the pages, the undo records and the preview's
            // picking hold it); its values, media and transition are the record's as read now.
            b.view->removeMaterialOfVirualVideo();
            item->takeFrom(*b.item);
            b.view->addMaterialToVirualVideo(item);
            if (const KFTrackMaterialModelPtr t = item->transitionModel()) {
                t->setMediaRightTime(1.0);
                t->setMediaTotalTime(1.0);
                b.view->refreshTransitionImageView(t);
                b.view->addMaterialToVirualVideo(t);
            }
            rebuilt.append(b.view);
        }
        // Layered clips stack in the engine as the file (and so the export) stacks them.
        restackLayeredScenes(rebuilt);
        shared.setSeekTime(m_seekTime);
    }
    if (VE_COMPOSITION c = shared.hVirualVideo())
        rdVEPreviewSeek(c, KFPVE::secondsToSignedMicros(m_seekTime));
    VEPreviewRefresh::refreshSharedPreviewLater();
    redrawPictures();
    return int(back.size());
}
