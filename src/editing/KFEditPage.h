#pragma once
// The contract between the clip edit panel and its pages. The panel calls only
// what its contract table gives for the page's kind; a page answers the calls it
// needs and leaves the others as they are here (nothing).
//
// Pages edit the item's live objects in place and call the engine at once; the
// panel keeps the copies taken at the hand-over and gives them back on cancel.
#include "KFTrackMaterialModel.h"
#include "VEAudio.h"
#include "VEMedia.h"
#include "VESlideRect.h"

#include <QWidget>

class KFEditPage : public QWidget {
    Q_OBJECT
public:
    explicit KFEditPage(const QRect& frame, QWidget* parent = nullptr);

    // When the page's tab is built: the video page's kind (1 video, 0 picture),
    // the picture-in-picture page's kind (0 video, 1 picture, 2 sticker).
    virtual void configData(int kind) { (void)kind; }
    virtual void setIsMusic(bool music) { (void)music; }
    // The beauty page loads the face model.
    virtual void startVEDlibFace() {}

    // Hand-overs.
    virtual void setMaterialModel(const KFTrackMaterialModelPtr& model) { (void)model; }
    virtual void setMedia(const VEMediaPtr& media) { (void)media; }
    virtual void setOriginMedia(const VEMediaPtr& media) { (void)media; }
    virtual void setShowRect(const SLIDE_RECT& rect) { (void)rect; }
    virtual void setAudio(const VEAudioPtr& audio) { (void)audio; }
    virtual void setOriginAudio(const VEAudioPtr& audio) { (void)audio; }

    // Reset of the current tab: every value of the page to its default.
    virtual void resetParameters() {}
    // Cancel: the live objects take the values of the copies again.
    virtual void cancelParameters(const KFTrackMaterialModelPtr& model, const VEMediaPtr& originMedia)
    { (void)model; (void)originMedia; }
    virtual void cancelParameters(const VEMediaPtr& originMedia) { (void)originMedia; }
    virtual void cancelAudioParameters(const VEAudioPtr& originAudio) { (void)originAudio; }
    virtual void cancelMediaParameters(const VEMediaPtr& originMedia) { (void)originMedia; }
    // Done of the panel (the video page only).
    virtual void doneParameters() {}

protected:
    void paintEvent(QPaintEvent*) override;
};

