#pragma once
// The menu bar's commands. Each command is one action shared by the menu bars
// of the application's windows; apart from the file commands, quitting and the
// help pages, a command only posts its notification (object and user info
// empty) for the panel that owns the feature.

#include <QList>
#include <QObject>
#include <QString>

class AppDelegate;
class QAction;
class QKeyEvent;
class QMenuBar;
class QWidget;

class MainMenu : public QObject {
    Q_OBJECT
public:
    enum Work { Post, Open, Save, SaveAs, Archive, Quit, Help, Proxies };
    struct Command {
        QString menu;          // the menu it sits in
        QString title;         // the item's title
        Work work = Post;
        QString notification;  // posted name (Post only)
        QString shortcut;      // portable key sequence text ("; " between alternatives), may be empty
        int tag = 0;           // help page tag (Help only)
        bool separatorBefore = false;
    };

    explicit MainMenu(AppDelegate* app);

    // Every command, in menu order (separators not listed).
    static QList<Command> commands();
    // The name of the first command doing `w`: its title without the ellipsis that
    // says a panel follows, as the panels and windows of the command are titled.
    static QString commandName(Work w);
    // The action of a command by its notification name or title.
    QAction* action(const QString& notificationOrTitle) const;
    QList<QAction*> actions() const { return m_actions; }
    void fillMenuBar(QMenuBar* bar) const;

    // True when `w` takes typed text (a line, a text area, a number field,
    // or any widget that accepts input methods).
    static bool isTextEntry(const QWidget* w);
    // True for the keys that edit text as well as drive playback (arrows,
    // Home, End, Space, Delete, Backspace, with Shift at most).
    static bool isEditingKey(const QKeyEvent* e);

protected:
    // The playback keys act only in the main window while no text field has
    // focus: elsewhere the focused widget keeps them.
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // True for the keys of the commands a text field keeps for its own typing:
    // undo, redo, cut, copy, paste and the playback letters.
    bool isTextKey(const QKeyEvent* e) const;

    QList<QAction*> m_actions;
    QStringList m_menus;
};
