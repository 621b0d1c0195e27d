/*
 * Keeps one outline per path in a table used on the main thread. The first request leaves an entry
 * without peaks and sends the read to the pool; the result returns through dispatch::mainInFrame,
 * fills the entry and repaints the widgets that queued meanwhile.
 */
#include "KFAudioPeaks.h"

#include "Dispatch.h"
#include "KFTrackMaterialView.h"
#include "StringUtils.h"
#include "rdve_peaks.h"

#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>

namespace KFAudioPeaks {

namespace {

struct Entry {
    std::shared_ptr<const std::vector<float>> peaks; // null while being read
    QList<QPointer<QWidget>> waiting;
};

// Main thread only.
QHash<QString, Entry>& entries()
{
    static QHash<QString, Entry> all;
    return all;
}

std::shared_ptr<const std::vector<float>> read(const QString& path)
{
    const QByteArray p = kf::charValue(path);
    auto peaks = std::make_shared<std::vector<float>>();
    // A path that can't be converted gives an empty outline, not null, since null means still
    // being read.
    if (p.isNull())
        return peaks;
    // The call without a buffer returns the count to allocate; the second call's count trims the
    // vector.
    const int n = rdVEGetAudioPeaks(p.constData(), kPerSecond, nullptr, 0);
    if (n <= 0)
        return peaks;
    peaks->resize(size_t(n));
    const int got = rdVEGetAudioPeaks(p.constData(), kPerSecond, peaks->data(), n);
    peaks->resize(size_t(std::clamp(got, 0, n)));
    return peaks;
}

} // namespace

std::shared_ptr<const std::vector<float>> outline(const QString& path, QWidget* asker)
{
    if (path.isEmpty())
        return nullptr;
    auto it = entries().find(path);
    if (it != entries().end()) {
        if (!it->peaks && asker && !it->waiting.contains(asker))
            it->waiting.append(asker);
        return it->peaks;
    }
    // Entered before the read starts, so later paints find it and start no second one.
    Entry& e = entries()[path];
    if (asker)
        e.waiting.append(asker);
    KFTrackMaterialView::filmstripPool()->start([path] {
        auto peaks = read(path);
        dispatch::mainInFrame([path, peaks] {
            // Looked up again because entries added meanwhile may have moved this one.
            auto done = entries().find(path);
            if (done == entries().end())
                return;
            done->peaks = peaks;
            const QList<QPointer<QWidget>> waiting = std::exchange(done->waiting, {});
            for (const QPointer<QWidget>& w : waiting)
                if (w)
                    w->update();
        });
    });
    return nullptr;
}

} // namespace KFAudioPeaks
