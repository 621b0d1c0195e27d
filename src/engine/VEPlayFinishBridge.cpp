#include "VEPlayFinishBridge.h"

#include "Dispatch.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <mutex>

struct VEPlayFinishBridge::Token {
    // Written on the main thread only; the engine thread only passes the
    // token's address on.
    QPointer<QObject> owner;
    std::function<void()> handler;
    bool live = true;
};

namespace {
// Tokens are kept here until the process ends, so that an engine thread that
// read one just before it was detached still points at valid memory.
std::mutex g_tokensMutex;
std::vector<std::unique_ptr<VEPlayFinishBridge::Token>>& tokens()
{
    static std::vector<std::unique_ptr<VEPlayFinishBridge::Token>> all;
    return all;
}
} // namespace

VEPlayFinishBridge::VEPlayFinishBridge(QObject* owner, std::function<void()> onFinished)
{
    auto token = std::make_unique<Token>();
    token->owner = owner;
    token->handler = std::move(onFinished);
    m_token = token.get();
    std::lock_guard lock(g_tokensMutex);
    tokens().push_back(std::move(token));
}

VEPlayFinishBridge::~VEPlayFinishBridge()
{
    detachAll();
    // Queued calls that arrive later find the token dead.
    m_token->live = false;
    m_token->handler = nullptr;
}

void VEPlayFinishBridge::attach(VE_COMPOSITION c)
{
    if (!c)
        return;
    rdVESetPreviewPlayFinishCallback(c, &VEPlayFinishBridge::playFinished, m_token);
    if (std::find(m_attached.begin(), m_attached.end(), c) == m_attached.end())
        m_attached.push_back(c);
}

void VEPlayFinishBridge::detach(VE_COMPOSITION c)
{
    auto it = std::find(m_attached.begin(), m_attached.end(), c);
    if (it == m_attached.end())
        return;
    m_attached.erase(it);
    rdVESetPreviewPlayFinishCallback(c, nullptr, nullptr);
}

void VEPlayFinishBridge::detachAll()
{
    const auto attached = m_attached;
    for (VE_COMPOSITION c : attached)
        detach(c);
}

int VEPlayFinishBridge::playFinished(void* context)
{
    auto* token = static_cast<Token*>(context);
    if (!token)
        return 1;
    dispatch::mainAsync([token] {
        if (!token->live || !token->owner || !token->handler)
            return;
        // Copy: the handler may destroy the bridge (and clear the original).
        auto handler = token->handler;
        handler();
    });
    return 1;
}
