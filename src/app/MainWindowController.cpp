#include "MainWindowController.h"

#include "HomeViewController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

MainWindowController::MainWindowController(HomeViewController* home, QWidget* parent)
    : QMainWindow(parent)
    , m_home(home)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Reelwright"));
    setMinimumSize(kMinimumSize);
    setCentralWidget(home);
}

HomeViewController* MainWindowController::contentViewController() const
{
    return m_home;
}

QRect MainWindowController::usableArea() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
}

bool MainWindowController::isZoomed() const
{
    return isMaximized();
}

void MainWindowController::showZoomed()
{
    const QRect area = usableArea();
    if (!m_normalFrame.isValid()) {
        const QSize s(std::max(kMinimumSize.width(), area.width() * 4 / 5),
                      std::max(kMinimumSize.height(), area.height() * 4 / 5));
        m_normalFrame = QRect(area.center() - QPoint(s.width() / 2, s.height() / 2), s);
    }
    // Without a window manager a maximised state alone does not resize.
    setGeometry(area);
    showMaximized();
    raise();
    activateWindow();
}

void MainWindowController::zoom()
{
    if (isMaximized()) {
        showNormal();
        if (m_normalFrame.isValid())
            setGeometry(m_normalFrame);
    } else {
        m_normalFrame = geometry();
        setGeometry(usableArea());
        showMaximized();
    }
}

void MainWindowController::windowDidBecomeMain()
{
    if (isMaximized() || isFullScreen())
        return;
    const QRect area = usableArea();
    const QRect f = frameGeometry();
    move(area.center() - QPoint(f.width() / 2, f.height() / 2));
}

void MainWindowController::closeEvent(QCloseEvent* e)
{
    if (m_home && !m_home->isClosingWindow()) {
        // The close button asks the hub, which closes the window itself.
        e->ignore();
        m_home->closeApplication();
        return;
    }
    QMainWindow::closeEvent(e);
}

void MainWindowController::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        windowDidBecomeMain();
        if (m_home)
            m_home->windowDidBecomeKey();
    }
}
