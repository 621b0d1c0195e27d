#include "AppLook.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

#include <clocale>

namespace AppLook {

QPalette darkPalette()
{
    const QColor window(40, 40, 40);
    const QColor base(30, 30, 30);
    const QColor text(220, 220, 220);
    const QColor disabledText(120, 120, 120);
    const QColor highlight(15, 127, 255);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    p.setColor(QPalette::ToolTipBase, QColor(55, 55, 55));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(130, 130, 130));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(52, 52, 52));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(70, 70, 70));
    p.setColor(QPalette::Midlight, QColor(60, 60, 60));
    p.setColor(QPalette::Mid, QColor(45, 45, 45));
    p.setColor(QPalette::Dark, QColor(25, 25, 25));
    p.setColor(QPalette::Shadow, QColor(10, 10, 10));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(80, 160, 255));
    p.setColor(QPalette::LinkVisited, QColor(150, 120, 255));
    for (QPalette::ColorRole r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 70));
    return p;
}

void applyDarkLook(QApplication& app)
{
    // Fusion draws everything from the palette, whatever the desktop's theme.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    app.setPalette(darkPalette());
}

QLocale interfaceLocale()
{
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

namespace {
QByteArray g_savedMessages;
bool g_hadMessages = false;
bool g_localeSet = false;
}

void setSystemLocaleBeforeApplication()
{
    // A user who sets LC_ALL has chosen for every program; that choice stands.
    if (!qEnvironmentVariableIsEmpty("LC_ALL"))
        return;
    g_hadMessages = qEnvironmentVariableIsSet("LC_MESSAGES");
    g_savedMessages = qgetenv("LC_MESSAGES");
    qputenv("LC_MESSAGES", "zh_CN.UTF-8");
    g_localeSet = true;
}

void restoreLocaleAfterApplication()
{
    if (!g_localeSet)
        return;
    g_localeSet = false;
    (void)QLocale::system();  // read now, while the variable says the interface language
    if (g_hadMessages)
        qputenv("LC_MESSAGES", g_savedMessages);
    else
        qunsetenv("LC_MESSAGES");
    // A locale the machine does not have would have left the C library in "C".
    std::setlocale(LC_ALL, "");
}

// Qt 6's file dialogs name a file's kind through QAbstractFileIconProvider, whose texts
// Qt's own Chinese translation does not hold yet; the editor's translation carries them,
// listed here so that they stay in it.
struct QtText {
    const char* text;
    const char* comment;
};
[[maybe_unused]] const QtText kQtFileKinds[] = {
    QT_TRANSLATE_NOOP3("QAbstractFileIconProvider", "Folder", "All other platforms"),
    {QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Drive"), nullptr},
    {QT_TRANSLATE_NOOP("QAbstractFileIconProvider", "Unknown"), nullptr},
};

bool installTranslations()
{
    static bool done = false;
    static bool qtFound = false;
    if (done)
        return qtFound;
    done = true;
    const QLocale locale = interfaceLocale();
    QLocale::setDefault(locale);
    auto* qt = new QTranslator(QCoreApplication::instance());
    qtFound = qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (qtFound)
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    auto* own = new QTranslator(QCoreApplication::instance());
    if (own->load(locale, QStringLiteral("reelwright"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(own);
    else
        delete own;
    return qtFound;
}

} // namespace AppLook
