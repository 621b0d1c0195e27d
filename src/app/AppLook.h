#pragma once
// The application's look and language, set once at start-up: one dark
// palette and style for every window (menus, pop-ups, message boxes, file
// dialogs) and the interface language (Chinese) for Qt's own dialogs and
// for the messages this editor adds.

#include <QPalette>

class QApplication;

namespace AppLook {

// The dark palette of the editor.
QPalette darkPalette();
// Fusion style with the dark palette, for the whole application.
void applyDarkLook(QApplication& app);

// The language of the interface.
QLocale interfaceLocale();
// Qt's own dialogs format some texts (file sizes among them) in the system locale,
// not the default one: before the application object is made, the system locale Qt
// reads is set to the interface language; after, Qt's reading is fixed and the C
// library's locale goes back to what the user's environment says.
void setSystemLocaleBeforeApplication();
void restoreLocaleAfterApplication();
// Installs Qt's translations and the editor's own for the interface language
// (once; later calls do nothing). Answers whether Qt's translation was found.
bool installTranslations();

} // namespace AppLook
