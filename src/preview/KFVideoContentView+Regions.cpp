// Crop, zoom-region and mosaic editing of the clip alone in the item preview.
#include "KFVideoContentView.h"

KFVideoContentView::RegionKind KFVideoContentView::regionKindOf(const QString& name)
{
    if (name == QLatin1String("mosaic"))
        return RegionKind::Mosaic;
    if (name == QLatin1String("deLogo"))
        return RegionKind::DeLogo;
    return RegionKind::Any;
}

void KFVideoContentView::tailorViewInitShow(const VEMediaPtr&) {}
void KFVideoContentView::tailorCropBoxChanged(const VEMediaPtr&, const QSizeF&, const QRectF&) {}
void KFVideoContentView::tailorTimeLineChanged(double) {}
void KFVideoContentView::tailorCancelAction(const VEMediaPtr&) { showTrackVirualVideo(); }
void KFVideoContentView::tailorDoneAction(const VEMediaPtr&) { showTrackVirualVideo(); }
void KFVideoContentView::zoomViewInitShow(const VEMediaPtr&) {}
void KFVideoContentView::zoomCropBoxChanged(const VEMediaPtr&, const QSizeF&, const QRectF&) {}
void KFVideoContentView::zoomAddToTrackVideo(const VEMediaPtr&) {}
void KFVideoContentView::zoomCancelAction(const VEMediaPtr&) { showTrackVirualVideo(); }
void KFVideoContentView::zoomDoneAction(const VEMediaPtr&) { showTrackVirualVideo(); }
void KFVideoContentView::mosaicViewInitShow(const VEMediaPtr&) {}
void KFVideoContentView::mosaicAddToPreviewVideo(const VEMediaPtr&) {}
void KFVideoContentView::deLogoAddToPreviewVideo(const VEMediaPtr&) {}
void KFVideoContentView::mosaicCropBoxChanged(const QSizeF&, const QRectF&, const VEMediaPtr&, RegionKind) {}
void KFVideoContentView::deleteMosicAtPreviewView(const VEMediaPtr&, RegionKind) {}
void KFVideoContentView::mosaicCancelAction(const VEMediaPtr&) { showTrackVirualVideo(); }
void KFVideoContentView::mosaicDoneAction(const VEMediaPtr&) { showTrackVirualVideo(); }
