/*
 * Sets button colours through the widget's own setter when a cast shows it has one, and through
 * the palette otherwise.
 */
#include "ButtonExtension.h"

#include "KFButton.h"
#include "KFLayer.h"

#include <QAbstractButton>

namespace kf {

QColor buttonTitleColor(const QAbstractButton*)
{
    return Qt::white;
}

void setButtonTitleColor(QAbstractButton* button, const QColor& color)
{
    // A colour given before the button has text is dropped, so set the text first.
    if (!button || button->text().isEmpty())
        return;
    if (auto* kb = qobject_cast<KFButton*>(button)) {
        kb->setFontColor(color);
        return;
    }
    QPalette pal = button->palette();
    pal.setColor(QPalette::ButtonText, color);
    pal.setColor(QPalette::WindowText, color);
    button->setPalette(pal);
}

QColor buttonBackgroundColor(const QAbstractButton*)
{
    return Qt::black;
}

void setButtonBackgroundColor(QAbstractButton* button, const QColor&)
{
    if (!button)
        return;
    const QColor grey(41, 41, 41);
    if (auto* host = dynamic_cast<KFLayerHost*>(button)) {
        host->setLayerBackgroundColor(grey);
        return;
    }
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, grey);
    pal.setColor(QPalette::Window, grey);
    button->setPalette(pal);
    // A plain widget may not paint its palette background unless this is on.
    button->setAutoFillBackground(true);
}

} // namespace kf
