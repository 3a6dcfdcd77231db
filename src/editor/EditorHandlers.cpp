#include "editor/EditorHandlers.h"

#include "editor/AtomicFile.h"
#include "editor/ImportFile.h"
#include "runtime/PropertyIndex.h"
#include "shared/OutputFolders.h"
#include "shared/TextBytes.h"
#include "shell/MainForm.h"

#include <QDir>
#include <array>

namespace melvaro::editor {

namespace {

struct ColourRadio {
    const QString& name;
    unsigned colorRef; // 0x00BBGGRR
};

constexpr std::array<ColourRadio, 8> kColourRadios{{
    {shell::mw::BlackRadio, 0x000000},
    {shell::mw::RedRadio, 0x0000FF},
    {shell::mw::BlueRadio, 0xFF0000},
    {shell::mw::GreenRadio, 0x00FF00},
    {shell::mw::YellowRadio, 0x00FFFF},
    {shell::mw::WhiteRadio, 0xFFFFFF},
    {shell::mw::PurpleRadio, 0xFF0090},
    {shell::mw::GreyRadio, 0x808080},
}};

EventResult onExport(Runtime& runtime, const EventArgs&) {
    ExportEditorText(runtime, DefaultExportFolder());
    return {};
}

EventResult onImport(Runtime& runtime, const EventArgs&) {
    // On false the file name is not read, so a path left from an earlier choice cannot be imported
    // again.
    if (!runtime.OpenCommonDialog(shell::kMainWindow, shell::mw::ImportDialog)) {
        return {};
    }
    const QString path =
        runtime.GetProperty(shell::kMainWindow, shell::mw::ImportDialog, prop::Dialog::FileName)
            .toString();
    const ImportedText file = ImportText(path);
    if (file.failure.has_value()) {
        // The editor keeps its text: nothing was read that could replace it.
        runtime.ShowMessageBox(
            QStringLiteral("未能导入文件\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(path), FailureReason(*file.failure)),
            box::Ok, QStringLiteral("导入失败"));
        return {};
    }
    runtime.SetProperty(shell::kMainWindow, shell::mw::EditorPage, prop::Edit::Content, file.text);
    return {};
}

} // namespace

void ExportEditorText(Runtime& runtime, const QString& directory) {
    const QString path = directory + QLatin1Char('/') + kExportFileName;
    const QString text =
        runtime.GetProperty(shell::kMainWindow, shell::mw::EditorPage, prop::Edit::Content)
            .toString();
    const WriteResult result = ReplaceFile(path, ToByteArray(TextToBytes(text)));
    // Path and reason go into one arg call, so a path that itself contains "%2" is shown as it is
    // instead of being filled with the reason.
    if (!result.ok) {
        runtime.ShowMessageBox(
            QStringLiteral("编辑器文本未能导出到\n%1\n\n%2")
                .arg(QDir::toNativeSeparators(path), FailureReason(result.failure)),
            box::Ok, QStringLiteral("导出失败"));
    }
}

void RegisterHandlers(Runtime& runtime) {
    for (const ColourRadio& radio : kColourRadios) {
        runtime.RegisterHandler(
            {shell::kMainWindow, radio.name, event::Click,
             [colour = radio.colorRef](Runtime& rt, const EventArgs&) -> EventResult {
                 rt.SetProperty(shell::kMainWindow, shell::mw::EditorPage, prop::Edit::TextColour,
                                colour);
                 return {};
             }});
    }
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::ExportButton, event::Click, onExport});
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::ImportButton, event::Click, onImport});
}

} // namespace melvaro::editor
