#pragma once
// The main editor window: its content is the hub (HomeViewController). The
// window's close button runs the hub's close flow instead of closing at once.
// It opens zoomed (filling the screen's usable area); zoom() switches between
// that and a normal frame. Its system title names the open project and
// carries the modified mark, so that a taskbar tells projects apart.

#include <QMainWindow>
#include <QPointer>
#include <QRect>

class HomeViewController;
class QTimer;

class MainWindowController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize kMinimumSize{1100, 700};

    explicit MainWindowController(HomeViewController* home, QWidget* parent = nullptr);

    HomeViewController* contentViewController() const;
    // Fills the screen's usable area, or goes back to the normal frame.
    void zoom();
    bool isZoomed() const;
    // Sets the zoomed frame and shows the window in front.
    void showZoomed();
    // Centres the window on its screen (each time it becomes the active window).
    void windowDidBecomeMain();

    // The project's name as the title bar shows it ("未命名项目" while it has
    // none) with the modified mark; kept up to date while the window shows.
    void refreshTitle();
    static QString untitledName();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QRect usableArea() const;

    QPointer<HomeViewController> m_home;
    QRect m_normalFrame;
    QTimer* m_titleTimer = nullptr;
};
