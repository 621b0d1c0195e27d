// Process-wide handle registry.
//
// Every object the C interface hands out (composition, scene, media, audio media,
// caption, region, reverse job, snapshot job) is registered here. A handle is an
// opaque token, never a memory address: (serial << 8) | (kind << 4), with a 64-bit
// serial that is never reused, so a stale handle can never alias a newer object and
// the kind of any token (live or stale) is known. The registry holds one owning
// reference per live object; containers (compositions, scenes, media) hold others.
//
// Lock order: model locks (composition mutex, then the orphan mutex) before the
// registry lock. The registry lock is held only briefly and never while calling out.
#pragma once

#include "rdve.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace rdve {

enum class Kind : uint8_t {
    None = 0,
    Composition = 1,
    Scene = 2,
    Media = 3,
    Audio = 4,
    Caption = 5,
    Region = 6,
    Reverse = 7,
    Snapshot = 8,
};

const char* kindName(Kind k);

// Base of every registered object. `alive` turns false (under the owning model lock
// and the registry lock) when the object is deleted; holders of a shared_ptr must
// check it after taking the model lock.
struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const Kind kind;
    VE_HANDLE handle = nullptr;
    std::atomic<bool> alive{true};
};

class Registry {
public:
    static Registry& instance();

    // Registers obj and returns its new handle (also stored in obj->handle).
    VE_HANDLE add(const std::shared_ptr<Object>& obj);
    // The live object for h if it has kind k, else null.
    std::shared_ptr<Object> find(VE_HANDLE h, Kind k) const;
    template <class T> std::shared_ptr<T> get(VE_HANDLE h) const
    {
        return std::static_pointer_cast<T>(find(h, T::kKind));
    }
    // Unregisters h (marks the object dead). Caller holds the object's model lock.
    void remove(VE_HANDLE h);
    size_t liveCount() const;
    size_t liveCount(Kind k) const;

    // "scene#12" for a scene token, "null" for NULL, "invalid" for a value that was never a token.
    static std::string handleText(VE_HANDLE h);
    static Kind kindOf(VE_HANDLE h);

    std::mutex& mutex() const { return mtx_; }

    ~Registry();

private:
    Registry() = default;
    mutable std::mutex mtx_;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects_;
    uint64_t nextSerial_ = 1;
};

} // namespace rdve
