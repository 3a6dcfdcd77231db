#include "runtime/ChineseFileDialog.h"
#include "runtime/Controls.h"
#include "runtime/Runtime.h"
#include "shared/NestedLoop.h"

#include <QFileDialog>

// The common file dialog of the runtime.
namespace melvaro {

namespace {

// "description|pattern|description|pattern|" as (description, pattern) pairs.
std::vector<std::pair<QString, QString>> parseFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<std::pair<QString, QString>> pairs;
    // Steps by two and stops before an unpaired last part. "A|*.a|" splits into "A", "*.a" and "",
    // so i = 0 gives one pair and the empty tail is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (!parts[i].isEmpty() || !parts[i + 1].isEmpty()) {
            pairs.emplace_back(parts[i], parts[i + 1]);
        }
    }
    return pairs;
}

} // namespace

bool Runtime::OpenCommonDialog(const QString& window, const QString& dialog) {
    QWidget* host = Window(window);
    if (host == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    auto* control = qobject_cast<DialogControl*>(Control(window, dialog));
    if (control == nullptr) {
        Fatal(QStringLiteral("控件不存在：") + dialog);
    }
    DialogRequest request{window, dialog, control->fileName, {}, {}};
    for (const auto& [description, pattern] : parseFilter(control->filter)) {
        QString patterns = pattern;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        request.nameFilters << description + QStringLiteral(" (") + patterns + QStringLiteral(")");
        request.descriptions << description;
    }
    std::optional<QString> chosen;
    if (dialogRunner_) {
        chosen = dialogRunner_(request);
    } else {
        QFileDialog fileDialog(host);
        fileDialog.setObjectName(dialog);
        fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
        fileDialog.setFileMode(QFileDialog::ExistingFile);
        fileDialog.setOption(QFileDialog::HideNameFilterDetails);
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        MakeFileDialogChinese(fileDialog);
        fileDialog.setNameFilters(request.nameFilters);
        if (!request.nameFilters.isEmpty()) {
            fileDialog.selectNameFilter(request.nameFilters.first());
        }
        if (!request.fileName.isEmpty()) {
            fileDialog.selectFile(request.fileName);
        }
        // The window outlives the dialog's loop (see NestedLoop); ending it
        // meanwhile cancels the dialog.
        const NestedLoop loop(host, [&fileDialog] { fileDialog.reject(); });
        if (fileDialog.exec() == QDialog::Accepted && !fileDialog.selectedFiles().isEmpty()) {
            chosen = fileDialog.selectedFiles().constFirst();
        }
    }
    if (!chosen.has_value() || !IsLoaded(window)) {
        return false;
    }
    control->fileName = *chosen;
    return true;
}

} // namespace melvaro
