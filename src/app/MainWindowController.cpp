/*
 * Runs the editor's main window around the hub it is given. A timer copies the hub's project name
 * and the project manager's changed flag into the window title, closing is handed to the hub, and
 * the hub is told when the window becomes active. showZoomed() and zoom() share m_normalFrame, the
 * frame to return to from the maximised state. m_home turns null if the hub is destroyed, so it is
 * checked before a call goes through it.
 */
#include "MainWindowController.h"

#include "HomeViewController.h"
#include "KFProjectManager.h"
#include "MainTitleView.h"
#include "ProjectMark.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

MainWindowController::MainWindowController(HomeViewController* home, QWidget* parent)
    : QMainWindow(parent)
    , m_home(home)
{
    setObjectName(QStringLiteral("MainWindow"));
    setMinimumSize(kMinimumSize);
    setCentralWidget(home);
    // The mark shows as soon as the comparison finds it; the name is read a few
    // times a second.
    connect(&ProjectMark::shared(), &ProjectMark::changedChanged, this, &MainWindowController::refreshTitle);
    m_titleTimer = new QTimer(this);
    m_titleTimer->setInterval(300);
    connect(m_titleTimer, &QTimer::timeout, this, &MainWindowController::refreshTitle);
    m_titleTimer->start();
    refreshTitle();
}

QString MainWindowController::untitledName()
{
    return QStringLiteral("未命名项目");
}

void MainWindowController::refreshTitle()
{
    QString name = m_home && m_home->titleView() ? m_home->titleView()->titleString().trimmed() : QString();
    // A title of nothing but spaces counts as none, because it was trimmed above. A project called
    // "a[*]b" becomes "a[*][*]b[*]", which Qt shows as "a[*]b" plus the mark.
    if (name.isEmpty())
        name = untitledName();
    // "[*]" is where the modified mark shows; a literal one is doubled.
    const QString title = name.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")) + QStringLiteral("[*]");
    if (windowTitle() != title)
        setWindowTitle(title);
    const bool changed = KFProjectManager::sharedManager().isProjectChanged();
    if (isWindowModified() != changed)
        setWindowModified(changed);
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
    // A valid frame from earlier is kept. Otherwise it is four fifths of the area, but at least
    // the minimum: the 1280x800 fallback gives 1024x640, raised to 1100x700.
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
        // Read before the window grows, or the way back would lead to the zoomed area.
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
    // move() places the outer frame, so the centring takes that size and not the content's.
    const QRect f = frameGeometry();
    move(area.center() - QPoint(f.width() / 2, f.height() / 2));
}

void MainWindowController::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    refreshTitle();
}

void MainWindowController::closeEvent(QCloseEvent* e)
{
    // A close that comes while the hub is already closing the window goes through, and so does one
    // after the hub is gone.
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
    // This event also comes when the window loses activation; only gaining it counts here.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        windowDidBecomeMain();
        if (m_home)
            m_home->windowDidBecomeKey();
    }
}
