#pragma once
// A process-wide holder of the playback movement value and end flag.
#include <atomic>

class VideoPlayModel
{
public:
    // The one instance, made on first use (safe against concurrent first calls).
    static VideoPlayModel* sharedSingleton();

    float movementValue() const { return m_movementValue.load(); }
    void setMovementValue(float v) { m_movementValue.store(v); }
    bool isEnd() const { return m_isEnd.load(); }
    void setIsEnd(bool v) { m_isEnd.store(v); }

private:
    VideoPlayModel() = default;
    std::atomic<float> m_movementValue{0.f};
    std::atomic<bool> m_isEnd{false};
};
