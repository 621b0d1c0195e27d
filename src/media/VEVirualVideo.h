#pragma once
// One engine composition: its handle, picture shape, frame size, the last
// preview position and the master volume, and the scenes added through it.
//
// The composition handle is made at construction. The preview view is made on
// demand (createPreviewWithDisplayRatio); a failure there destroys the handle
// and leaves it empty, and the next request makes a new one. Main thread only.
#include "VEScene.h"
#include "rdve.h"

#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <unordered_set>

class VEVirualVideo;
using VEVirualVideoPtr = std::shared_ptr<VEVirualVideo>;

class VEVirualVideo
{
public:
    // Creates the engine composition at once; globalVolume 1.0.
    VEVirualVideo();
    VEVirualVideo(const VEVirualVideo&) = delete;
    VEVirualVideo& operator=(const VEVirualVideo&) = delete;
    // The handle is not destroyed here: the owner ends it (virtualVideoDestory)
    // when a project closes.
    ~VEVirualVideo() = default;

    // Sets frame size and picture shape, starts the preview and answers the
    // engine's preview view. Makes a new handle when there is none. On any
    // failure the handle is destroyed and cleared and nullptr comes back;
    // videoFrameSize and displayRatio keep only what the engine accepted.
    QWidget* createPreviewWithDisplayRatio(double displayRatio, const QSizeF& videoFrameSize);

    // rdVEVirtualVideoDestory on the own handle / on a given handle; true when
    // the engine answered > 0. Neither clears hVirualVideo.
    bool virtualVideoDestory();
    static bool virtualVideoDestory(VE_COMPOSITION handle);

    // rdVEAddScene / rdVEDeleteScene; the scene joins / leaves hSceneSet when
    // the engine answers >= 0. A null scene or a scene without handle is ignored.
    void addScene(const VEScenePtr& scene);
    void removeScene(const VEScenePtr& scene);
    // With a handle: rdVEClearScenes, then hSceneSet is emptied.
    void removeAllScene();
    // Audio media are added by the composition builder directly.
    void addAudio(VE_AUDIO) {}

    VE_COMPOSITION hVirualVideo() const { return m_hVirualVideo; }
    void setHVirualVideo(VE_COMPOSITION h) { m_hVirualVideo = h; }
    double displayRatio() const { return m_displayRatio; }
    void setDisplayRatio(double v) { m_displayRatio = v; }
    QSizeF videoFrameSize() const { return m_videoFrameSize; }
    // The frame in the whole pixels the engine draws (the view's size rounded), the
    // size a picture drawn for the preview is drawn at, as an export of that size
    // draws it.
    QSizeF pictureSize() const;
    // Once the preview runs, a new size reaches the engine too, and the picture is
    // drawn again at it: the preview's frame is the view's size, whenever the view was
    // made, so a frame looks the same whatever the window did before.
    void setVideoFrameSize(const QSizeF& v);
    double seekTime() const { return m_seekTime; }  // seconds
    void setSeekTime(double v) { m_seekTime = v; }
    double globalVolume() const { return m_globalVolume; }
    void setGlobalVolume(double v) { m_globalVolume = v; }
    // The main window's middle view (not owned).
    void setSetupSupperView(QWidget* v) { m_setupSupperView = v; }
    const std::unordered_set<VEScenePtr>& hSceneSet() const { return m_hSceneSet; }

private:
    VE_COMPOSITION m_hVirualVideo = nullptr;
    double m_displayRatio = 0;
    QSizeF m_videoFrameSize{0, 0};
    double m_seekTime = 0;
    double m_globalVolume = 1.0;
    QPointer<QWidget> m_setupSupperView;
    std::unordered_set<VEScenePtr> m_hSceneSet;
};
