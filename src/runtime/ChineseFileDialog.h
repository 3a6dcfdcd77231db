#pragma once

class QFileDialog;

namespace melvaro {

// Qt's own file dialog formats sizes and dates with the system's locale
// (LANG), not the program's, names folders "Folder" in every language, and
// cuts long Chinese types short. Makes the dialog's file list Chinese
// whatever the locale: sizes, dates and types in the program's Chinese, the
// type and date columns as wide as their texts.
// Call before the dialog is shown; the dialog owns what this adds.
void MakeFileDialogChinese(QFileDialog& dialog);

} // namespace melvaro
