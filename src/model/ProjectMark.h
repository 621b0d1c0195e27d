#pragma once
// The changed mark of the open project, worked out rather than set: the text a
// save would write now, against the text the last save wrote. The title's `*`,
// the questions on closing, quitting and opening another project, and the
// draft kept at the end all follow this one answer.
//
// The playhead is left out of the comparison (it moves with every click on the
// ruler, and a save writes wherever it stands): both texts are made with it at 0.
//
// When to look again: every hint (the clip models' setters, the timeline's edits,
// from any thread) and every finished input of the user anywhere in the
// application (a mouse button or key let go, a wheel turned, a drop) start a short
// pause; when it is over, the values of every item are read on the main thread and
// the text is made and compared on the thread pool. A drag that goes on keeps
// restarting the pause, and so does a press (a click, a key) while it runs, so
// nothing of this runs while the user moves the mouse, in the middle of the next
// action, or while the views paint. The questions do not wait for the pause: answerNow() takes
// what open pages show, and works the answer out at once.
//
// The timeline's host installs where the project's state comes from
// (setSource); until then there is nothing to compare and the mark stays as the
// project manager's hint has it (a program with models but no timeline).

#include "KFProjectManager.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KFProjectModel;
class QTimer;

class ProjectMark : public QObject
{
    Q_OBJECT
public:
    // Made on first use, which must be on the main thread.
    static ProjectMark& shared();
    // Wakes the mark from any thread; does nothing before the mark exists.
    static void hintChange();

    // What the timeline holds now.
    struct State {
        KFProjectManager::CategoryList rows;
        KFProjectManager::MaterialDic items;
        int64_t totalTime = 0; // µs, as a save stores it
    };
    using Source = std::function<State()>;
    // Takes into the project what the open pages show but have not yet applied
    // (a number typed without Return), as their own 确定 would.
    using Flush = std::function<void()>;
    // Installs the source (and the flush); both go when `owner` goes. Also watches
    // the application's input from then on.
    void setSource(QObject* owner, Source source, Flush flush = Flush());
    bool hasSource() const { return bool(m_source) && m_owner; }

    // The answer as last worked out.
    bool changed() const { return m_changed; }
    // True when no hint or input waits to be looked at and no comparison runs.
    bool settled() const;
    // Main thread: a change may have happened; looked at after the pause.
    void hint();
    // Flushes the open pages and works the answer out now, on this thread.
    bool answerNow();
    // Takes into the project what the open pages show but have not applied, so
    // that a save, an archive or an export writes what the user sees.
    void takeOpenPages();

    // What is in the timeline now is what the file holds (a project just
    // opened, a new one).
    void takeNowAsSaved();
    // `text` is what a save just wrote, made by markText(): the project is as
    // saved unless it changed since.
    void setSavedText(const QByteArray& text);
    // How many saves have been taken (setSavedText): a caller learns whether the
    // save it asked for was written.
    quint64 savesTaken() const { return m_savesTaken; }
    // No file holds this project (a draft brought back): changed, whatever it holds,
    // until it is saved.
    void forgetSaved();

    // What the timeline holds now, as a comparison reads it; nothing without a source.
    State stateNow();

    // The project record the last comparison formed (the playhead at 0), while
    // nothing can have changed since its values were read: no hint or input came
    // after, and none waits. Empty otherwise. Read only: it may be shared with
    // other threads. The draft is written from it, so that its writes read no item
    // on the main thread the comparison has not read already.
    std::shared_ptr<const KFProjectModel> settledModel() const;

    // The text compared: the project file's text with the playhead at 0.
    static QByteArray markText(KFProjectModel& model);
    // The text a save of `state` would write, compared as markText(), made on
    // this thread.
    static QByteArray textOf(const State& state);

    // The pause after the last hint, in milliseconds.
    static constexpr int kPauseMs = 200;

    // For the figures: what the last comparison cost, in milliseconds, on the main
    // thread (reading the values) and in all.
    double lastMainThreadMs() const { return m_lastMainMs; }
    double lastTotalMs() const { return m_lastTotalMs; }

signals:
    void changedChanged(bool changed);
    // A hint was taken (main thread): something may have changed since the last look.
    void hinted();
    // A comparison ended with nothing changed since it read: settledModel() holds its record.
    void modelSettled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProjectMark();
    void startComparison();
    void setChanged(bool changed);
    bool differs(const QByteArray& text) const;

    Source m_source;
    Flush m_flush;
    QPointer<QObject> m_owner;
    QTimer* m_pause = nullptr;
    std::optional<QByteArray> m_savedText; // none: no file holds the project
    bool m_changed = false;
    bool m_running = false;      // a comparison runs on the thread pool
    bool m_again = false;        // a hint came while it ran
    quint64 m_epoch = 0;         // a comparison started before a save or answerNow is dropped
    std::atomic<bool> m_hintQueued{false};
    bool m_filtering = false;
    bool m_reading = false;      // the values are being read: no hint
    quint64 m_savesTaken = 0;
    quint64 m_hints = 0;         // hints taken so far (the values read are of a count)
    std::shared_ptr<const KFProjectModel> m_model; // of the last comparison, while current
    double m_lastMainMs = 0.0;
    double m_lastTotalMs = 0.0;
};
