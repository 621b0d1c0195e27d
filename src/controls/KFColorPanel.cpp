/*
 * Keeps one colour dialog and passes its changes to one listener at a time, held in g_connection.
 */
#include "KFColorPanel.h"

#include <QColorDialog>

namespace KFColorPanel {

namespace {
// Becomes null if the dialog is destroyed elsewhere, and sharedPanel() then builds a new one.
QPointer<QColorDialog> g_panel;
QMetaObject::Connection g_connection;
} // namespace

QColorDialog* sharedPanel()
{
    if (!g_panel) {
        g_panel = new QColorDialog;
        g_panel->setAttribute(Qt::WA_DeleteOnClose, false);
        g_panel->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::ShowAlphaChannel |
                            QColorDialog::NoButtons);
        g_panel->setModal(false);
    }
    return g_panel;
}

void show(QObject* target, const QColor& color, std::function<void(const QColor&)> action)
{
    QColorDialog* panel = sharedPanel();
    // Must come before setCurrentColor(), or the previous listener would receive the new view's
    // start colour.
    QObject::disconnect(g_connection);
    // Setting the start colour is not a choice of the user.
    panel->setCurrentColor(color.isValid() ? color : QColor(Qt::white));
    // With target as the context object, Qt drops the connection when target is destroyed.
    if (target && action)
        g_connection = QObject::connect(panel, &QColorDialog::currentColorChanged, target,
                                        [action = std::move(action)](const QColor& c) { action(c); });
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void hide()
{
    if (g_panel)
        g_panel->hide();
}

} // namespace KFColorPanel
