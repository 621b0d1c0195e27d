#pragma once
// Colour shortcuts for every button (they take the place of the view colour
// helpers for buttons):
//  buttonTitleColor() answers white whatever the title shows;
//  setButtonTitleColor() recolours a non-empty title, font and alignment kept;
//  buttonBackgroundColor() answers black;
//  setButtonBackgroundColor() makes the button's background the dark grey
//  RGB(41, 41, 41) whatever colour is passed.

#include <QColor>

class QAbstractButton;

namespace kf {

QColor buttonTitleColor(const QAbstractButton* button);
void setButtonTitleColor(QAbstractButton* button, const QColor& color);
QColor buttonBackgroundColor(const QAbstractButton* button);
void setButtonBackgroundColor(QAbstractButton* button, const QColor& color);

} // namespace kf
