#pragma once

namespace melvaro {

// Makes Qt's own texts (file dialogs, edit box menus, the web engine's menus
// and error pages) Chinese: installs Qt's Chinese translations, as Debian's
// qt6-translations-l10n ships them, and makes Chinese (China) the default
// locale. Call once, right after the QApplication is made. A missing
// translation file leaves those texts in English.
void InstallChineseTranslations();

} // namespace melvaro
