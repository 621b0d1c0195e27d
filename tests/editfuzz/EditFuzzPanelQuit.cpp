// Leaving the editor, or saving, while a clip's page or the text panel is open
// with an edit made in it: Ctrl+Q, the window's close button, 另存为 and
// Ctrl+S, the question answered 是, 否 or 取消. What the user saw when asked is
// what 是 writes, 否 writes nothing, 取消 keeps the editor as it was, a save
// writes what the page shows; the editor is opened again on the file after an
// end, as the user starts it again.
#include "EditFuzz.h"

#include "InitalContentWindowController.h"
#include "KFButton.h"
#include "KFCropTextView.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFTrackUndoManager.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "RDTextField.h"
#include "TextStyleView.h"

#include <QFile>
#include <QStackedWidget>

namespace editfuzz {

namespace {

const KindInfo kPanelQuitKinds[] = {{"panel-quit", 4, 3}};

const char* const kTypedInPanel[] = {"37", "80", "2", "150", "0.5", "12", "-20"};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

std::vector<KindInfo> panelQuitKinds()
{
    return {std::begin(kPanelQuitKinds), std::end(kPanelQuitKinds)};
}

bool Session::reopenAfterEnd(bool quit)
{
    // The editor started again by the user: the file opened, or a new project
    // of the run's shape where no file was written. After a quit, as a new
    // process of the editor (the one that quit is done with).
    if (quit) {
        if (m_delegate->homeVC())
            m_delegate->homeVC()->releasePreview();
        delete m_delegate;
        m_delegate = nullptr;
        settle();
    }
    QWidget* before = quit ? nullptr : window;
    AppDelegate* d = delegate();
    const bool withFile = QFileInfo::exists(m_projectFile);
    if (quit) {
        d->launch(withFile ? QStringList{m_projectFile} : QStringList());
        if (withFile && !QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 20000))
            return false;
    } else if (withFile) {
        m_openPath = m_projectFile;
        expectWindows({QStringLiteral("KFProgressWindowController")});
        d->openProject();
        if (!QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile() && d->mainWC()->isVisible(); },
                             20000))
            return false;
    }
    if (!withFile) {
        InitalContentController* first = d->initalContentWC()->contentViewController();
        KFButton* shapes[] = {first->defaultBtn(), first->phoneBtn(), first->oldBtn()};
        QTest::mouseClick(shapes[m_shape], Qt::LeftButton);
        if (!QTest::qWaitFor([d] { return d->mainWC() && d->mainWC()->isVisible(); }, 20000))
            return false;
    }
    window = d->mainWC();
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();
    if (window != before)
        watchForWindows();
    settle();
    activateMainWindow();
    m_savedTop = nullptr;
    m_states = {projectText()};
    m_statesKnown = true;
    m_savedText = m_states.front();
    m_reopenedInStep = true;
    return true;
}

bool Session::applyPanelQuit(const Step& s)
{
    auto arg = [&](size_t i) { return i < s.args.size() ? s.args[i] : 0; };
    const QList<KFTrackMaterialView*> all = clips();
    if (all.isEmpty())
        return false;
    KFTrackMaterialView* clip = all.at(arg(0) % all.size());
    const uint64_t type = clip->materialModel()->materialType();
    const bool text = type == KFMaterialTypeText || type == KFMaterialTypeTextTemplate;
    if (type == KFMaterialTypeTransition)
        return false;

    // The panel, and an edit in it: a number typed into a field of the page
    // (ended by Return, or left in the field as typed), or a text's size.
    QWidget* page = nullptr;
    if (text) {
        OrbitalTextView* panel = openTextPanel(clip);
        if (!panel || !pickTextBox(clip, arg(1)))
            return false;
        page = panel->styleView();
    } else {
        KFEditMainView* panel = openEditPanel(clip);
        if (!panel)
            return false;
        const auto& tabs = panel->segmentView()->buttons();
        if (!tabs.isEmpty() && tabs.at(arg(1) % tabs.size())->isVisible()) {
            wt::click(static_cast<QWidget*>(tabs.at(arg(1) % tabs.size())));
            settle();
        }
        page = panel->tabView()->currentWidget();
    }
    QList<RDTextField*> fields;
    if (page)
        for (RDTextField* f : page->findChildren<RDTextField*>())
            if (f->isVisible() && f->isEnabled() && !f->visibleRegion().isEmpty())
                fields << f;
    if (!fields.isEmpty()) {
        RDTextField* field = fields.at(arg(1) / 7 % fields.size());
        if (QWidget* editor = startTyping(field)) {
            QTest::keyClicks(editor, QString::fromLatin1(kTypedInPanel[arg(1) % std::size(kTypedInPanel)]));
            if (arg(1) % 3 != 0)
                QTest::keyClick(editor, Qt::Key_Return);
            settle();
        }
    }

    // A file to save into, where a save asks for one.
    const QString asPath = m_folder + QStringLiteral("/as-%1.pve").arg(arg(3));
    const int way = arg(2) % 4;
    const bool saveAsCancelled = way == 2 && arg(3) % 4 == 0;
    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) {
        if (way == 2)
            return saveAsCancelled ? QString() : asPath;
        return m_projectFile;
    });
    struct Restore {
        ~Restore() { KFFilePanels::setSaveRunner([](QWidget*, const QString&, const QString&) { return QString(); }); }
    } restore;
    const QString file = KFProjectManager::sharedManager().projectFile().isEmpty()
                             ? m_projectFile
                             : KFProjectManager::sharedManager().projectFile();
    const QByteArray fileBefore = fileBytes(file);
    const bool markedBefore = markNow();
    // The keys go to the main window, as after the user's last click on it
    // (the offscreen platform does not hand activation back after a question).
    const bool wasActive = window->isActiveWindow();
    activateMainWindow();

    if (way >= 2) {
        // 另存为 or Ctrl+S with the page open: the file is what the page shows,
        // and the mark clears.
        if (way == 2)
            delegate()->saveProjectAs();
        else
            pressKey(Qt::Key_S, Qt::ControlModifier);
        settle();
        const QString written = way == 2 ? asPath : KFProjectManager::sharedManager().projectFile();
        if (saveAsCancelled) {
            if (QFileInfo::exists(asPath))
                noteLostWork(QStringLiteral("另存为 cancelled, yet %1 was written").arg(asPath));
            return true;
        }
        const QByteArray now = projectText();
        const QByteArray saved = withoutPlayhead(fileBytes(written));
        if (saved != now)
            noteLostWork(QStringLiteral("saved with the page open, the file is not the project (%1)")
                             .arg(firstDifference(now, saved)));
        if (markNow())
            noteLostWork(QStringLiteral("just saved with the page open, the project reads as changed"));
        m_projectFile = written;
        m_savedText = saved;
        const auto& undo = KFTrackUndoManager::sharedManager().undoArray();
        m_savedTop = undo.isEmpty() ? nullptr : undo.last().get();
        return true;
    }

    // Ctrl+Q or the close button, the question answered.
    static const char* const answers[] = {"是", "否", "取消"};
    const QString answer = QString::fromUtf8(answers[arg(3) % 3]);
    expectWindows({QStringLiteral("CloseWindowController")});
    bool asked = false;
    QByteArray seenWhenAsked;
    apptest::ModalAnswerer answerer([&](QWidget* modal) {
        if (modal->objectName() != QLatin1String("CloseWindow"))
            return false;
        asked = true;
        seenWhenAsked = projectText();
        return apptest::clickButtonTitled(answer)(modal);
    }, 4000);
    int ended = 0;
    AppDelegate::setTerminator([&] { ++ended; });
    if (way == 0)
        pressKey(Qt::Key_Q, Qt::ControlModifier);
    else
        window->close();
    // Ctrl+Q ends the editor; the close button closes the main window, back
    // to the start window.
    auto over = [&] { return ended > 0 || (way == 1 && !window->isVisible()); };
    (void)QTest::qWaitFor([&] { return over() || (asked && answerer.answered() > 0 && answer == QStringLiteral("取消")); },
                          8000);
    settle();
    AppDelegate::setTerminator({});
    if (over())
        ended = std::max(ended, 1);
    QString how = way == 0 ? QStringLiteral("Ctrl+Q") : QStringLiteral("the close button");
    if (QWidget* focus = QApplication::focusWidget(); way == 0)
        how += QStringLiteral(" (the keys in %1, the window %2active before)")
                   .arg(focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("no widget"),
                        wasActive ? QString() : QStringLiteral("in"));
    if (markedBefore && !asked)
        noteLostWork(QStringLiteral("%1 with the project marked changed ended without asking").arg(how));
    if (!ended) {
        if (!asked || answer != QStringLiteral("取消"))
            noteLostWork(QStringLiteral("%1 neither ended the editor nor was answered with 取消").arg(how));
        else if (!window->isVisible())
            noteLostWork(QStringLiteral("%1 answered 取消 closed the window").arg(how));
        return true;
    }
    const QByteArray fileAfter = fileBytes(m_projectFile);
    if (asked && answer == QStringLiteral("是")) {
        if (withoutPlayhead(fileAfter) != seenWhenAsked)
            noteLostWork(QStringLiteral("%1 answered 是 wrote another project than the one asked about (%2)")
                             .arg(how, firstDifference(seenWhenAsked, withoutPlayhead(fileAfter))));
    } else if (fileAfter != fileBefore && file == m_projectFile) {
        noteLostWork(QStringLiteral("%1 answered %2 changed the file").arg(how, asked ? answer : QStringLiteral("nothing")));
    }
    if (!reopenAfterEnd(way == 0))
        noteLostWork(QStringLiteral("the editor could not be started again on the file after %1").arg(how));
    return true;
}

} // namespace editfuzz
