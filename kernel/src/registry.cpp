/*
 * Maps opaque tokens to shared owners of live objects, with one mutex around the map and the
 * serial counter. The token itself carries the object's kind, so kindOf() and handleText() read a
 * handle without the lock or the map, even after its object is gone. find() tests that kind first
 * and only then looks for a live entry. remove() and the destructor move owners out of the map, so
 * the registry's references are dropped after the lock is released.
 */
#include "registry.h"

#include <vector>

namespace rdve {

const char* kindName(Kind k)
{
    switch (k) {
    case Kind::Composition: return "composition";
    case Kind::Scene: return "scene";
    case Kind::Media: return "media";
    case Kind::Audio: return "audio";
    case Kind::Caption: return "caption";
    case Kind::Region: return "region";
    case Kind::Reverse: return "reverse";
    case Kind::Snapshot: return "snapshot";
    case Kind::None: break;
    }
    return "invalid";
}

Registry& Registry::instance()
{
    // Destroyed at process exit, which frees every object still registered (orphan
    // scenes and media the caller never deleted).
    static Registry r;
    return r;
}

Registry::~Registry()
{
    // Emptied outside the lock, so an object's destructor that calls back into the registry does
    // not block on mtx_.
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> all;
    {
        std::lock_guard lk(mtx_);
        all.swap(objects_);
    }
    for (auto& [k, o] : all)
        o->alive = false;
    all.clear();
}

VE_HANDLE Registry::add(const std::shared_ptr<Object>& obj)
{
    std::lock_guard lk(mtx_);
    // Serial 5 with Kind::Scene (2) gives 0x500 | 0x20 = 0x520. Serials start at 1 and the low
    // four bits stay zero; kindOf() relies on both.
    const uintptr_t token = (uintptr_t(nextSerial_++) << 8) | (uintptr_t(obj->kind) << 4);
    obj->handle = reinterpret_cast<VE_HANDLE>(token);
    objects_.emplace(token, obj);
    return obj->handle;
}

std::shared_ptr<Object> Registry::find(VE_HANDLE h, Kind k) const
{
    if (!h || kindOf(h) != k)
        return nullptr;
    std::lock_guard lk(mtx_);
    auto it = objects_.find(reinterpret_cast<uintptr_t>(h));
    if (it == objects_.end() || it->second->kind != k)
        return nullptr;
    return it->second;
}

void Registry::remove(VE_HANDLE h)
{
    if (!h)
        return;
    std::shared_ptr<Object> victim;
    {
        std::lock_guard lk(mtx_);
        auto it = objects_.find(reinterpret_cast<uintptr_t>(h));
        if (it == objects_.end())
            return;
        victim = std::move(it->second);
        objects_.erase(it);
        victim->alive = false;
    }
    // victim's last registry reference is released here, outside the lock.
}

size_t Registry::liveCount() const
{
    std::lock_guard lk(mtx_);
    return objects_.size();
}

size_t Registry::liveCount(Kind k) const
{
    std::lock_guard lk(mtx_);
    size_t n = 0;
    for (auto& [t, o] : objects_)
        n += o->kind == k;
    return n;
}

Kind Registry::kindOf(VE_HANDLE h)
{
    const uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // 0x520 passes; 0x521 fails on its low bits and 0x20 on its zero serial.
    if (!v || (v & 0xF) || (v >> 8) == 0)
        return Kind::None;
    const unsigned k = (v >> 4) & 0xF;
    if (k < 1 || k > 8)
        return Kind::None;
    return Kind(k);
}

std::string Registry::handleText(VE_HANDLE h)
{
    if (!h)
        return "null";
    const Kind k = kindOf(h);
    if (k == Kind::None)
        return "invalid";
    return std::string(kindName(k)) + "#" + std::to_string(reinterpret_cast<uintptr_t>(h) >> 8);
}

} // namespace rdve
