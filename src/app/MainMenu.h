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
class QMenuBar;

class MainMenu : public QObject {
    Q_OBJECT
public:
    enum Work { Post, Open, Save, SaveAs, Archive, Quit, Help };
    struct Command {
        QString menu;          // the menu it sits in
        QString title;         // the item's title
        Work work = Post;
        QString notification;  // posted name (Post only)
        QString shortcut;      // portable key sequence text, may be empty
        int tag = 0;           // help page tag (Help only)
        bool separatorBefore = false;
    };

    explicit MainMenu(AppDelegate* app);

    // Every command, in menu order (separators not listed).
    static QList<Command> commands();
    // The action of a command by its notification name or title.
    QAction* action(const QString& notificationOrTitle) const;
    QList<QAction*> actions() const { return m_actions; }
    void fillMenuBar(QMenuBar* bar) const;

private:
    QList<QAction*> m_actions;
    QStringList m_menus;
};
