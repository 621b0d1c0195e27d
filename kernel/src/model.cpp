/*
 * Finds the composition an object belongs to, locks the mutex that guards it, and takes objects
 * out of the tree. ModelLock relies on ownerOf, and the release functions work with it by clearing
 * an owner pointer under the registry lock before they remove the handle. Children go before their
 * parent: regions, then media, then the scene.
 */
#include "model.h"

#include <algorithm>

namespace rdve {

std::mutex& orphanMutex()
{
    static std::mutex m;
    return m;
}

int64_t Composition::durationLocked() const
{
    // With nothing in the lists the result is minDuration. Scenes ending at 3 s and sound at 5 s
    // give 5 s; captions still in pendingCaptions do not count.
    int64_t d = minDuration;
    for (auto& s : scenes)
        d = std::max(d, s->end);
    for (auto& a : audio)
        d = std::max(d, a->tlEnd);
    for (auto& c : captions)
        d = std::max(d, c->end);
    return d;
}

std::shared_ptr<Composition> ownerOf(const Object& o)
{
    Composition* c = nullptr;
    switch (o.kind) {
    case Kind::Composition:
        c = const_cast<Composition*>(static_cast<const Composition*>(&o));
        break;
    case Kind::Scene:
        c = static_cast<const Scene&>(o).comp;
        break;
    case Kind::Media: {
        auto* s = static_cast<const Media&>(o).scene;
        c = s ? s->comp : nullptr;
        break;
    }
    case Kind::Region: {
        auto* m = static_cast<const Region&>(o).media;
        auto* s = m ? m->scene : nullptr;
        c = s ? s->comp : nullptr;
        break;
    }
    case Kind::Audio:
        c = static_cast<const AudioMedia&>(o).comp;
        break;
    case Kind::Caption:
        c = static_cast<const Caption&>(o).comp;
        break;
    default:
        break;
    }
    if (!c)
        return nullptr;
    return c->shared_from_this();
}

ModelLock::ModelLock(const Object& o)
{
    auto& reg = Registry::instance();
    // The owner may change while this waits for the mutex. An orphan that joins a composition
    // meanwhile reads null first and the composition second, so the round repeats with the
    // composition's mutex.
    for (;;) {
        std::shared_ptr<Composition> c;
        {
            std::lock_guard rl(reg.mutex());
            c = ownerOf(o);
        }
        std::unique_lock<std::mutex> lk(c ? c->mtx : orphanMutex());
        std::shared_ptr<Composition> again;
        {
            std::lock_guard rl(reg.mutex());
            again = ownerOf(o);
        }
        if (again == c) {
            comp_ = std::move(c);
            lk_ = std::move(lk);
            ok_ = o.alive.load();
            return;
        }
    }
}

void releaseMedia(Media& m)
{
    auto& reg = Registry::instance();
    for (auto* list : {&m.zooms, &m.mosaics, &m.delogos}) {
        for (auto& r : *list) {
            // The list still holds the region here, so it outlives its removal from the registry
            // until clear().
            underRegistry([&] { r->media = nullptr; });
            reg.remove(r->handle);
        }
        list->clear();
    }
    underRegistry([&] { m.scene = nullptr; });
    reg.remove(m.handle);
}

void releaseScene(Scene& s)
{
    for (auto& m : s.media)
        releaseMedia(*m);
    s.media.clear();
    underRegistry([&] { s.comp = nullptr; });
    Registry::instance().remove(s.handle);
}

void releaseCaption(Caption& c)
{
    underRegistry([&] { c.comp = nullptr; });
    Registry::instance().remove(c.handle);
}

void releaseAudio(AudioMedia& a)
{
    underRegistry([&] { a.comp = nullptr; });
    Registry::instance().remove(a.handle);
}

} // namespace rdve
