#pragma once
// Host and bottom-panel test helpers: a recorder of the notifications the
// host posts, and clips placed through the host's canvas.
#include "KFEditViewManager.h"
#include "KFTrackMainView.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "TimelineFixtures.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve.h"

#include <QObject>
#include <QStringList>

namespace tltest {

// A fresh preview composition of w x h in place of the shared one, as opening
// a project makes; the old one's captions go with it.
inline void freshPreviewComposition(int w, int h)
{
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    if (shared.hVirualVideo()) {
        rdVEClearCaptions(shared.hVirualVideo());
        shared.virtualVideoDestory();
    }
    shared.setHVirualVideo(rdVEVirtualVideoCreate());
    shared.setVideoFrameSize(QSizeF(w, h));
    rdVESetFrameSize(shared.hVirualVideo(), w, h);
}

struct Posts : QObject {
    explicit Posts(const QStringList& names)
    {
        for (const QString& n : names)
            NotificationCenter::defaultCenter().addObserver(this, n, [this](const Notification& note) {
                got.append(note);
            });
    }
    ~Posts() override { NotificationCenter::defaultCenter().removeObserver(this); }
    QStringList names() const
    {
        QStringList out;
        for (const Notification& n : got)
            out << n.name;
        return out;
    }
    const Notification* last(const QString& name) const
    {
        for (auto it = got.crbegin(); it != got.crend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    double number(const QString& name, const QString& key) const
    {
        const Notification* n = last(name);
        return n ? n->userInfo.value(key).toDouble() : -1;
    }
    QList<Notification> got;
};

// Sets the open edit view for a test and puts it back.
struct EditView {
    explicit EditView(unsigned e) { KFEditViewManager::sharedManager().setEditViewShowType(e); }
    ~EditView() { KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone); }
};

// Undo and redo through the process's stacks, carried out by the canvas as
// the toolbar has them carried out.
inline void undoOn(KFTrackContent* canvas)
{
    KFTrackUndoManager::sharedManager().undoWithFinishBlock(
        [canvas](bool, bool, const KFTrackUndoModelPtr& r) { canvas->undoActionWithModel(r); });
}
inline void redoOn(KFTrackContent* canvas)
{
    KFTrackUndoManager::sharedManager().redoWithFinishBlock(
        [canvas](bool, bool, const KFTrackUndoModelPtr& r) { canvas->redoActionWithModel(r); });
}

inline const QStringList kHostPosts = {
    "timelinePoint", "timelineSlider", "TrackMaterialClicked", "TrackMaterialShowCropBox",
    "TrackMaterialHiddenCropBox", "videoConfigView", "ShowTextSetsNotification", "TailorViewShowNotification",
    "ZoomViewShowNotification", "MosaicViewShowNotification", "TailorTimeLineChangedNotification",
    "ZoomTimeLineChangedNotification"};

} // namespace tltest
