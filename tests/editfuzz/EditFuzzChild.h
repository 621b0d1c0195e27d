#pragma once
// Each sequence runs in a child process of the test program, so that a crash
// or a hang of the editor ends one sequence, named, and not the whole run.
//
// The child (the test EditFuzzChild.RunsTheSequence, started with
// RW_EDIT_FUZZ_CHILD naming its folder) reads the steps there, opens the
// editor on a home of its own (RW_TEST_SANDBOX) and writes, as it goes, a
// journal: each step as it begins and each state the project passes through,
// with the time. The parent watches the journal: no line for a while is a
// hang; a child that ends without a result crashed; either way the last step
// begun is the one to keep.
//
// A sequence with a kill step is killed (SIGKILL) that many milliseconds into
// the edits after it, which the child makes at a user's pace once the draft
// timer has written a draft. The editor is then started again on the same
// home (EditFuzzChild.RecoversTheDraft), the recovery question answered: the
// recovered project must equal the draft, and be a state the project was in
// at most one draft interval (plus the write's own time) before the kill.
#include "EditFuzz.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace editfuzz {

// How often a kind was drawn, found something to act on, and changed the project.
struct KindTally {
    int drawn = 0;
    int applied = 0;
    int changed = 0;
};
using KindTallies = std::map<QString, KindTally>;

struct ChildOptions {
    // A step that writes nothing to the journal for this long hangs.
    int quietSeconds = 150;
    // The whole sequence, its end checks and a recovery included.
    int limitSeconds = 1500;
    // The media every child copies (made once by the parent).
    QString media;
    // Invariants the child leaves out.
    QStringList skipped;
    // The preview is set against the export after this step and the ones after
    // it (and at the end) only: a kept case breaks at its last step.
    int picturesFrom = 0;
    // Where each step's kind is added up (from the child's journal), when set.
    KindTallies* tally = nullptr;
};

// The outcome of one sequence run in a child process: empty when it kept every invariant.
std::optional<Failure> runInChild(const Steps& steps, const ChildOptions& options);

// The shortest sub-list found (each candidate run in a child) that breaks the
// same invariant; stops trying at `deadlineMs` (since the epoch) with what it has.
Steps shrinkInChildren(const Steps& steps, const Failure& failure, const ChildOptions& options, qint64 deadlineMs);

// The media of the runs, made in a folder of this program's sandbox.
QString makeSharedMedia();

// The draft interval and the slack the loss check allows beyond it.
constexpr int kDraftSlackMs = 2500;

} // namespace editfuzz
