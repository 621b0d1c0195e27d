#pragma once
// The child's side of a case: the project written with its placeholders
// replaced, opened in the editor as a start on the file opens it (no panel
// opened), its preview pictured at the start, middle and end of every item and
// transition, `reelwright-render` run on the same file at the preview's size, and
// the two set against each other: every block of 32 x 32 pixels alike (at least
// rwtest::kSameBlockDb), the lengths within a frame, the sound alike in every
// 100 ms window (level, items' starts and ends, pitch).
#include "../app/AppTestSupport.h"
#include "ProjectFuzz.h"

#include <QRect>
#include <QSize>

#include <memory>
#include <vector>

namespace projectfuzz {

// The frame rate the render command is asked for; the preview is looked at on
// the frames' own times, so that no rounding picks a neighbour.
constexpr int kRenderFps = 25;

class ChildSession : public apptest::TextShellTest {
public:
    // Runs the case in `folder` (case.json) with the media of `media`; the first
    // broken check (but those `skipped`), or none.
    std::optional<Failure> run(const QString& folder, const QString& media, const QStringList& skipped);

private:
    // The case's text with every placeholder replaced; empty with `why` set when a
    // package could not be laid out.
    QByteArray resolved(QByteArray text, const QString& media, QString* why);
    // The times to look at: the start, middle and end of every item and
    // transition, each on a frame of the render.
    std::vector<double> checkTimes(double length) const;
    // Where the captions shown at `t` lie on a picture of `size`, with a margin.
    std::vector<QRect> captionAreas(double t, QSize size) const;

    HomeViewController* m_hub = nullptr;
    std::shared_ptr<void> m_server;
    QString m_folder;
};

} // namespace projectfuzz
