#pragma once
// A process-wide holder of the playback end flag.
#include <atomic>

class VideoPlayModel
{
public:
    // The one instance, made on first use (safe against concurrent first calls).
    static VideoPlayModel* sharedSingleton();

    bool isEnd() const { return m_isEnd.load(); }

private:
    VideoPlayModel() = default;
    std::atomic<bool> m_isEnd{false};
};
