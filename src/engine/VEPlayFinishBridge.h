#pragma once
// The engine's play-finished callback, made safe for main-thread owners.
//
// The engine calls its callback on a thread of its own, and may still be
// inside it after the callback was set to null. So the engine is never given
// the owner itself: it gets a token that lives until the process ends and
// holds only a guarded pointer to the owner. The callback queues the owner's
// handler onto the main thread and answers 1 at once; the handler runs only
// while the owner is alive and the bridge still exists.
//
// The owner calls detach() for every composition it registered on before the
// composition or the owner goes (the destructor does it for the compositions
// still registered).
#include "rdve.h"

#include <QObject>

#include <functional>
#include <vector>

class VEPlayFinishBridge
{
public:
    // `owner` guards the handler: it is dropped once the owner is destroyed.
    VEPlayFinishBridge(QObject* owner, std::function<void()> onFinished);
    ~VEPlayFinishBridge();
    VEPlayFinishBridge(const VEPlayFinishBridge&) = delete;
    VEPlayFinishBridge& operator=(const VEPlayFinishBridge&) = delete;

    // rdVESetPreviewPlayFinishCallback(c, the bridge's function, its token).
    void attach(VE_COMPOSITION c);
    // rdVESetPreviewPlayFinishCallback(c, null, null), when attached to c.
    void detach(VE_COMPOSITION c);
    void detachAll();

    // The engine-side function (for tests that play the engine's part).
    static int playFinished(void* token);
    void* token() const { return m_token; }

    struct Token;

private:
    Token* m_token;  // never freed: the engine may hold it after detach
    std::vector<VE_COMPOSITION> m_attached;
};
