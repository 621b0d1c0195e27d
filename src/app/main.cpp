#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("reelwright"));
    QApplication::setOrganizationDomain(QStringLiteral("reelwright.org"));
    QApplication::setApplicationName(QStringLiteral("Reelwright"));
    QApplication::setApplicationDisplayName(QStringLiteral("Reelwright"));
    QApplication::setDesktopFileName(QStringLiteral("org.reelwright.Reelwright"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Reelwright"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
