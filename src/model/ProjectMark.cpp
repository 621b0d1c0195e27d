#include "ProjectMark.h"

#include "Dispatch.h"
#include "KFProjectManager+Save.h"
#include "ProjectFileWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QScopedValueRollback>
#include <QTimer>

namespace {
std::atomic<ProjectMark*> g_mark{nullptr};
// The records the comparisons are formed in, made ahead off the main thread.
ProjectItemMapping::RecordReserve g_markRecords;

// A long project's record is thousands of records: let go of it behind the main thread.
void releaseBehind(std::shared_ptr<const KFProjectModel> model)
{
    if (model)
        dispatch::backgroundAsync([model = std::move(model)]() mutable { model.reset(); });
}

int itemCount(const KFProjectSaving::ProjectValues& values)
{
    int count = 0;
    for (const KFProjectSaving::TrackValues& t : values.tracks)
        count += int(t.items.items.size());
    return count;
}
} // namespace

ProjectMark& ProjectMark::shared()
{
    static ProjectMark* mark = [] {
        auto* m = new ProjectMark;
        g_mark.store(m);
        return m;
    }();
    return *mark;
}

void ProjectMark::hintChange()
{
    ProjectMark* m = g_mark.load();
    if (!m)
        return;
    if (dispatch::isMainThread()) {
        m->hint();
        return;
    }
    // Setters on other threads may mark many times over: one wake-up at a time.
    if (!m->m_hintQueued.exchange(true))
        QMetaObject::invokeMethod(
            m, [m] {
                m->m_hintQueued.store(false);
                m->hint();
            },
            Qt::QueuedConnection);
}

ProjectMark::ProjectMark()
{
    m_pause = new QTimer(this);
    m_pause->setSingleShot(true);
    m_pause->setInterval(kPauseMs);
    connect(m_pause, &QTimer::timeout, this, &ProjectMark::startComparison);
}

void ProjectMark::setSource(QObject* owner, Source source, Flush flush)
{
    m_owner = owner;
    m_source = std::move(source);
    m_flush = std::move(flush);
    ++m_epoch;
    ++m_hints;
    releaseBehind(std::exchange(m_model, nullptr));
    KFProjectManager::sharedManager().setDerivedChanged(m_source ? std::optional<bool>(m_changed) : std::nullopt);
    if (owner)
        connect(owner, &QObject::destroyed, this, [this, owner] {
            if (m_owner == owner || !m_owner) {
                m_source = nullptr;
                m_flush = nullptr;
                m_pause->stop();
                ++m_epoch;
                ++m_hints;
                releaseBehind(std::exchange(m_model, nullptr));
                KFProjectManager::sharedManager().setDerivedChanged(std::nullopt);
            }
        });
    if (!m_filtering && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
}

bool ProjectMark::settled() const
{
    return !m_pause->isActive() && !m_running && !m_again && !m_hintQueued.load();
}

void ProjectMark::hint()
{
    // Reading the values is no change, whatever the readers touch.
    if (!hasSource() || m_reading)
        return;
    ++m_hints;
    if (m_model)
        releaseBehind(std::exchange(m_model, nullptr));
    m_pause->start();
    emit hinted();
}

std::shared_ptr<const KFProjectModel> ProjectMark::settledModel() const
{
    return hasSource() && settled() ? m_model : nullptr;
}

bool ProjectMark::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Drop:
        // Every widget on the way sees it too: restarting the pause is all it costs.
        hint();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
        // A new action begins: a look about to start waits until it is over, so
        // that reading every item (and forming the text behind) does not hold
        // up what the action draws.
        if (m_pause->isActive())
            m_pause->start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QByteArray ProjectMark::markText(KFProjectModel& model)
{
    const int64_t seek = model.SeekTime;
    model.SeekTime = 0;
    QByteArray text = ProjectFileWriter::toText(model);
    model.SeekTime = seek;
    return text;
}

QByteArray ProjectMark::textOf(const State& state)
{
    ProjectFileWriter::Header header = ProjectFileWriter::headerFromProjectManager(false);
    header.totalTime = state.totalTime;
    header.seekTime = 0;
    const KFProjectModelPtr model = KFProjectSaving::buildProjectModel(header, state.rows, state.items);
    return ProjectFileWriter::toText(*model);
}

bool ProjectMark::differs(const QByteArray& text) const
{
    return !m_savedText || *m_savedText != text;
}

void ProjectMark::setChanged(bool changed)
{
    if (m_changed == changed)
        return;
    m_changed = changed;
    if (hasSource())
        KFProjectManager::sharedManager().setDerivedChanged(changed);
    emit changedChanged(changed);
}

void ProjectMark::startComparison()
{
    if (!hasSource())
        return;
    if (m_running) {
        m_again = true;
        return;
    }
    QElapsedTimer clock;
    clock.start();
    KFProjectSaving::ProjectValues values;
    {
        const QScopedValueRollback reading(m_reading, true);
        const State state = m_source();
        values = KFProjectSaving::readProject(state.rows, state.items, &g_markRecords);
        values.header.totalTime = state.totalTime;
        values.header.seekTime = 0;
    }
    m_lastMainMs = clock.nsecsElapsed() / 1e6;
    const int count = itemCount(values);
    m_running = true;
    const quint64 epoch = m_epoch;
    const quint64 hints = m_hints;
    QPointer<ProjectMark> self(this);
    struct Answer {
        bool differs = true;
        std::shared_ptr<const KFProjectModel> model;
    };
    // Compared behind as well (the saved text is shared, not copied): a long
    // project's text is megabytes, and comparing and freeing it would be the
    // main thread's work again. A save meanwhile changes the epoch, and the
    // answer is dropped. The record formed is kept while nothing has changed
    // since it was read.
    dispatch::backgroundAsync(
        [values = std::move(values), count, saved = m_savedText]() mutable {
            const KFProjectModelPtr model = KFProjectSaving::buildProjectModel(std::move(values));
            const QByteArray text = ProjectFileWriter::toText(*model);
            g_markRecords.fill(count);
            return Answer{!saved || *saved != text, model};
        },
        [self, epoch, hints, clock](Answer answer) {
            if (!self) {
                releaseBehind(std::move(answer.model));
                return;
            }
            self->m_running = false;
            self->m_lastTotalMs = clock.nsecsElapsed() / 1e6;
            if (epoch == self->m_epoch)
                self->setChanged(answer.differs);
            const bool current = hints == self->m_hints && !self->m_hintQueued.load();
            releaseBehind(std::exchange(self->m_model, current ? std::move(answer.model) : nullptr));
            releaseBehind(std::move(answer.model));
            if (std::exchange(self->m_again, false))
                self->startComparison();
            else if (current && self->settled())
                emit self->modelSettled();
        },
        this);
}

ProjectMark::State ProjectMark::stateNow()
{
    if (!hasSource())
        return {};
    const QScopedValueRollback reading(m_reading, true);
    return m_source();
}

void ProjectMark::takeOpenPages()
{
    if (hasSource() && m_flush)
        m_flush();
}

bool ProjectMark::answerNow()
{
    if (!hasSource())
        return m_changed;
    if (m_flush)
        m_flush();
    // The last comparison saw every change so far (a value the flush took
    // into the project has woken it again).
    if (settled())
        return m_changed;
    m_pause->stop();
    m_again = false;
    ++m_epoch; // a comparison still running read an older state
    QByteArray text;
    {
        const QScopedValueRollback reading(m_reading, true);
        text = textOf(m_source());
    }
    setChanged(differs(text));
    return m_changed;
}

void ProjectMark::takeNowAsSaved()
{
    m_pause->stop();
    m_again = false;
    ++m_epoch;
    // A project just opened or made: what an earlier comparison formed is of another.
    ++m_hints;
    releaseBehind(std::exchange(m_model, nullptr));
    if (hasSource()) {
        const QScopedValueRollback reading(m_reading, true);
        m_savedText = textOf(m_source());
    }
    setChanged(false);
}

void ProjectMark::setSavedText(const QByteArray& text)
{
    m_savedText = text;
    ++m_savesTaken;
    ++m_epoch;
    setChanged(false);
    // Anything the user did while the save ran is looked at again.
    if (hasSource() && (m_pause->isActive() || m_running || m_again))
        m_pause->start();
}

void ProjectMark::forgetSaved()
{
    m_savedText.reset();
    ++m_epoch;
    ++m_hints;
    releaseBehind(std::exchange(m_model, nullptr));
    m_pause->stop();
    m_again = false;
    setChanged(true);
}
