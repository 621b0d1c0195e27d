/*
 * Turns one table of commands into shared QActions and decides, key by key, whether a shortcut or
 * the focused widget gets the key. The constructor wires each action to a notification or an
 * AppDelegate call and stores its menu, separator and help tag as properties. fillMenuBar() reads
 * those properties to lay the same actions out in each bar it is given. The event filter works
 * ahead of the shortcuts and looks up the actions' own key sequences, so a changed shortcut in the
 * table carries over to it.
 */
#include "MainMenu.h"

#include "AppDelegate.h"
#include "KFWebPages.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "VEProxyStore.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

QList<MainMenu::Command> MainMenu::commands()
{
    const QString file = QStringLiteral("文件");
    const QString edit = QStringLiteral("编辑");
    const QString play = QStringLiteral("播放");
    const QString help = QStringLiteral("帮助");
    auto post = [](const QString& menu, const QString& title, const char* name, const char* key = "",
                   bool sep = false) {
        Command c;
        c.menu = menu;
        c.title = title;
        c.work = Post;
        c.notification = QString::fromLatin1(name);
        c.shortcut = QString::fromLatin1(key);
        c.separatorBefore = sep;
        return c;
    };
    // Here the tag comes before the separator flag, unlike in post, so a row that wants a
    // separator has to spell the tag out, as Quit does with 0, true.
    auto work = [](const QString& menu, const QString& title, Work w, const char* key = "", int tag = 0,
                   bool sep = false) {
        Command c;
        c.menu = menu;
        c.title = title;
        c.work = w;
        c.shortcut = QString::fromLatin1(key);
        c.tag = tag;
        c.separatorBefore = sep;
        return c;
    };
    // The order of the rows matters: it is the order of the items within a menu, the first row of
    // each menu places that menu in the bar, and commandName() takes the first row of a kind.
    return {
        work(file, QStringLiteral("打开项目…"), Open, "Ctrl+O"),
        work(file, QStringLiteral("保存项目"), Save, "Ctrl+S"),
        work(file, QStringLiteral("项目另存为…"), SaveAs, "Ctrl+Shift+S"),
        work(file, QStringLiteral("打包项目…"), Archive),
        post(file, QStringLiteral("导入素材…"), "MenuImportFileNotification", "Ctrl+I", true),
        work(file, QStringLiteral("退出"), Quit, "Ctrl+Q", 0, true),

        post(edit, QStringLiteral("撤销"), "MenuUndoNotification", "Ctrl+Z"),
        post(edit, QStringLiteral("恢复"), "MenuRedoNotification", "Ctrl+Shift+Z; Ctrl+Y"),
        post(edit, QStringLiteral("剪切"), "MenuCutNotification", "Ctrl+X", true),
        post(edit, QStringLiteral("复制"), "MenuCopyNotification", "Ctrl+C"),
        post(edit, QStringLiteral("粘贴"), "MenuPasteNotification", "Ctrl+V"),
        post(edit, QStringLiteral("删除"), "MenuDeleteNotification", "Del; Backspace"),
        post(edit, QStringLiteral("全选"), "MaterialSelectAllNotification", "Ctrl+A"),
        post(edit, QStringLiteral("取消全选"), "MaterialDeselectAllNotification", "Ctrl+Shift+A"),
        post(edit, QStringLiteral("编辑"), "MenuEditNotification", "Ctrl+E", true),
        post(edit, QStringLiteral("裁剪"), "MenuTailorNotification", "Alt+C"),
        post(edit, QStringLiteral("缩放"), "MenuZoomNotification"),
        post(edit, QStringLiteral("马赛克"), "MenuMosaicNotification"),
        post(edit, QStringLiteral("分割"), "MenuSegmentNotification", "Ctrl+B"),
        post(edit, QStringLiteral("定格"), "MenuFrameFreezeNotification", "Ctrl+F"),
        post(edit, QStringLiteral("放大时间线"), "MenuScaleUpNotification", "Ctrl+=", true),
        post(edit, QStringLiteral("缩小时间线"), "MenuScaleDownNotification", "Ctrl+-"),
        post(edit, QStringLiteral("适应时间线"), "MenuAdaptScaleNotification", "Ctrl+0"),
        post(edit, QStringLiteral("导出…"), "MenuExportFileNotification", "Ctrl+Shift+E", true),

        post(play, QStringLiteral("播放/暂停"), "MenuPlayPauseNotification", "Space"),
        post(play, QStringLiteral("停止"), "MenuStopNotification", "Ctrl+."),
        post(play, QStringLiteral("向后播放"), "MenuShuttleBackwardNotification", "J", true),
        post(play, QStringLiteral("暂停"), "MenuShuttlePauseNotification", "K"),
        post(play, QStringLiteral("向前播放"), "MenuShuttleForwardNotification", "L"),
        post(play, QStringLiteral("全屏预览"), "MenuFullScreenNotification", "F11", true),
        post(play, QStringLiteral("退出全屏"), "MenuQuitFullScreenNotification", "Esc"),
        post(play, QStringLiteral("上一帧"), "MenuPreviousFrameNotification", "Left", true),
        post(play, QStringLiteral("下一帧"), "MenuNextFrameNotification", "Right"),
        post(play, QStringLiteral("上一个编辑点"), "MenuPreviousEditPointsNotification", "Up"),
        post(play, QStringLiteral("下一个编辑点"), "MenuNextEditPointsNotification", "Down"),
        post(play, QStringLiteral("后退一秒"), "MenuPreviousSecondNotification", "Shift+Left"),
        post(play, QStringLiteral("前进一秒"), "MenuNextSecondNotification", "Shift+Right"),
        post(play, QStringLiteral("片段开头"), "MenuBeginingOfSeletedSegmentNotification", "Shift+Up"),
        post(play, QStringLiteral("片段结尾"), "MenuEndingOfSeletedSegmentNotification", "Shift+Down"),
        post(play, QStringLiteral("项目开头"), "MenuBeginingOfProjectNotification", "Home"),
        post(play, QStringLiteral("项目结尾"), "MenuEndingOfProjectNotification", "End"),
        work(play, QStringLiteral("预览使用轻量副本"), Proxies, "", 0, true),

        work(help, QStringLiteral("视频教程"), Help, "", 100),
        work(help, QStringLiteral("官方网站"), Help, "", 200),
        work(help, QStringLiteral("常见问题"), Help, "", 300),
    };
}

MainMenu::MainMenu(AppDelegate* app)
    : QObject(app)
{
    // A filter on the application object sees an event before the widget it is meant for, in every
    // window, so one filter serves them all.
    qApp->installEventFilter(this);
    for (const Command& c : commands()) {
        auto* a = new QAction(c.title, this);
        // Posting commands are found by their notification name and the others by their title. The
        // lookups of undo and redo below and those in isTextKey() use the result without a null
        // check, so a notification renamed in the table must be renamed there as well.
        a->setObjectName(c.work == Post ? c.notification : c.title);
        // The list form splits alternatives at "; ": "Ctrl+Shift+Z; Ctrl+Y" gives redo two
        // shortcuts, of which the menu shows the first. PortableText keeps the parsing independent
        // of the user's language.
        if (!c.shortcut.isEmpty())
            a->setShortcuts(QKeySequence::listFromString(c.shortcut, QKeySequence::PortableText));
        a->setProperty("rwMenu", c.menu);
        a->setProperty("rwSeparatorBefore", c.separatorBefore);
        if (c.work == Help) {
            // Set on help commands alone: fillMenuBar() tells them from the rest by whether this
            // property exists.
            a->setProperty("rwHelpTag", c.tag);
            a->setEnabled(!KFWebPages::address(KFWebPages::Page(AppDelegate::helpPage(c.tag))).isEmpty());
        }
        if (c.work == Proxies) {
            a->setCheckable(true);
            // Takes the starting state from the store. setChecked() does not emit triggered, so
            // this could not call back into the application even if it came after the connection.
            a->setChecked(VEProxyStore::shared().enabled());
        }
        // The lambda needs its own copy, as c refers into the temporary list of commands(), which
        // is gone after the loop.
        const Command cmd = c;
        connect(a, &QAction::triggered, this, [app, cmd, a] {
            switch (cmd.work) {
            case Post:
                NotificationCenter::defaultCenter().post(cmd.notification);
                break;
            case Open:
                app->openProject();
                break;
            case Save:
                app->saveProject();
                break;
            case SaveAs:
                app->saveProjectAs();
                break;
            case Archive:
                app->archiveProject();
                break;
            case Quit:
                app->quitApp();
                break;
            case Help:
                app->showHelp(cmd.tag);
                break;
            case Proxies:
                // A checkable action flips before it emits triggered, so isChecked() is already
                // the state the user asked for.
                app->setPreviewProxies(a->isChecked());
                break;
            }
        });
        // Keeps each menu title once, in the order of first appearance, which becomes the order in
        // the menu bar.
        if (!m_menus.contains(c.menu))
            m_menus.append(c.menu);
        m_actions.append(a);
    }
    // Undo and redo are offered exactly while the toolbar's buttons are.
    QAction* undo = action(QStringLiteral("MenuUndoNotification"));
    QAction* redo = action(QStringLiteral("MenuRedoNotification"));
    // Both stay disabled until the first state notification arrives. A status missing from its
    // user info reads as false and disables the action.
    undo->setEnabled(false);
    redo->setEnabled(false);
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("UndoRedoStateChangedNotification"),
                                                    [undo, redo](const Notification& n) {
                                                        undo->setEnabled(n.userInfo.value(QStringLiteral("undoStatus")).toBool());
                                                        redo->setEnabled(n.userInfo.value(QStringLiteral("redoStatus")).toBool());
                                                    });
}

QString MainMenu::commandName(Work w)
{
    // Walks the table in order, so for a kind with several rows, such as Help, only the first
    // title can be returned. A kind without a row gives an empty string.
    for (const Command& c : commands())
        if (c.work == w) {
            QString name = c.title;
            // The ellipsis is the single character U+2026, not three dots, so one chop is enough:
            // "打开项目…" becomes "打开项目".
            if (name.endsWith(QChar(0x2026)))
                name.chop(1);
            return name;
        }
    return QString();
}

QAction* MainMenu::action(const QString& notificationOrTitle) const
{
    // Compares both the object name and the visible text and returns the first match in table
    // order, or null when nothing matches.
    for (QAction* a : m_actions) {
        if (a->objectName() == notificationOrTitle || a->text() == notificationOrTitle)
            return a;
    }
    return nullptr;
}

void MainMenu::fillMenuBar(QMenuBar* bar) const
{
    // The dark look of the editor's windows.
    bar->setStyleSheet(QStringLiteral(
        "QMenuBar { background: rgb(40, 40, 40); color: rgb(220, 220, 220); }"
        "QMenuBar::item:selected { background: rgb(15, 127, 255); color: white; }"));
    for (const QString& title : m_menus) {
        // The bar owns the menus made here, while the actions stay with this object. Deleting one
        // window's bar therefore leaves the actions working in the others.
        QMenu* menu = bar->addMenu(title);
        // A help page is offered only while its address is set.
        connect(menu, &QMenu::aboutToShow, menu, [menu] {
            // Runs at each opening, so an address set or cleared meanwhile shows at once.
            // Separators and other commands lack the property and are left alone; as the actions
            // are shared, the new state holds in all the bars.
            for (QAction* a : menu->actions()) {
                const QVariant tag = a->property("rwHelpTag");
                if (tag.isValid())
                    a->setEnabled(!KFWebPages::address(KFWebPages::Page(AppDelegate::helpPage(tag.toInt()))).isEmpty());
            }
        });
        for (QAction* a : m_actions) {
            if (a->property("rwMenu").toString() != title)
                continue;
            // The separator is made anew for each menu and is not in m_actions, so action() and
            // actions() do not meet it.
            if (a->property("rwSeparatorBefore").toBool())
                menu->addSeparator();
            menu->addAction(a);
        }
    }
}

bool MainMenu::isTextEntry(const QWidget* w)
{
    if (!w)
        return false;
    // Only the class is looked at, so a read-only field counts as text entry as well.
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    // A combo box with a fixed list takes no typed text, so it leaves the keys to the shortcuts.
    if (auto* combo = qobject_cast<const QComboBox*>(w))
        return combo->isEditable();
    // For other widgets both must hold: the attribute says input methods may be used, and the
    // query says the widget takes them right now.
    return w->testAttribute(Qt::WA_InputMethodEnabled) && w->inputMethodQuery(Qt::ImEnabled).toBool();
}

bool MainMenu::isEditingKey(const QKeyEvent* e)
{
    // Any modifier besides Shift rules the key out: Shift+Left passes, Ctrl+Left does not. The
    // keypad flag only tells where the key sits, so it is let through.
    if (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        return true;
    default:
        return false;
    }
}

bool MainMenu::isTextKey(const QKeyEvent* e) const
{
    // Holds the key together with its modifiers, and the comparison below is exact: Ctrl+Y matches
    // the second shortcut of redo, while Y alone matches nothing.
    const QKeySequence pressed(e->keyCombination());
    for (const char* name : {"MenuUndoNotification", "MenuRedoNotification", "MenuCutNotification",
                             "MenuCopyNotification", "MenuPasteNotification", "MenuShuttleBackwardNotification",
                             "MenuShuttlePauseNotification", "MenuShuttleForwardNotification"}) {
        if (action(QString::fromLatin1(name))->shortcuts().contains(pressed))
            return true;
    }
    return false;
}

bool MainMenu::eventFilter(QObject* watched, QEvent* e)
{
    // Qt sends ShortcutOverride, carried by a QKeyEvent, before it tries the shortcuts; an
    // accepted one then arrives as an ordinary key press.
    if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Accepting the override hands the key to the focused widget instead of
        // the shortcut: a text field, or any widget outside the main window
        // (the start window's shapes are chosen with the arrows). A text field
        // also keeps undo, redo, the clipboard keys and the letters typed.
        QWidget* focus = QApplication::focusWidget();
        // Space in a line edit is accepted and typed; Space on a button of the main window is not,
        // so it plays or pauses. Left in another window is accepted whatever has the focus there.
        // Ctrl+Z fails isEditingKey() and gets through only by the second test, in a text field.
        // Without a focus widget the shortcut acts.
        if (focus && isEditingKey(key) && (isTextEntry(focus) || !qobject_cast<MainWindowController*>(focus->window())))
            key->accept();
        else if (focus && isTextEntry(focus) && isTextKey(key))
            key->accept();
    }
    // The event is marked but not swallowed: the base class returns false, so it still reaches its
    // widget.
    return QObject::eventFilter(watched, e);
}
