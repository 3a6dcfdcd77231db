#pragma once

#include "editor/FileFailure.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace melvaro::editor {

struct ImportResult {
    QByteArray bytes;
    std::optional<FileFailure> failure; // set: nothing was read
};

// Reads a file chosen for import without ever waiting for a writer: links are
// followed, and only a regular file of at most kImportLimit bytes is read. A
// pipe, a device, a folder, a file too large, missing or unreadable gives its
// failure instead.
ImportResult ReadImportFile(const QString& path);

struct ImportedText {
    QString text;
    std::optional<FileFailure> failure; // set: the editor keeps its text
};

// The text of a file chosen for import: read as ReadImportFile does, then
// decoded (DecodeImportedText); a line longer than kLongestImportLine
// refuses it.
ImportedText ImportText(const QString& path);

} // namespace melvaro::editor
