#pragma once

#include <QString>

// Where the program writes files for the user: beside the program only in a
// portable copy, otherwise in the user's own folders.
namespace melvaro {

// True when the folder is a portable copy's own: a folder, outside /usr, that
// the running user owns, keeps writable and can really create a file in. An
// installed copy's folder, another user's folder and a read-only one are not.
bool IsPortableFolder(const QString& directory);

// The folder the editor exports into: the program directory of a portable
// copy, else the documents folder when there is one, else the home folder.
QString ChooseExportFolder(const QString& programDirectory, const QString& documentsDirectory,
                           const QString& homeDirectory);

// The folder tool files are written to: the program directory of a portable
// copy, else the cache folder (made when missing, private to the user).
QString ChooseToolFolder(const QString& programDirectory, const QString& cacheDirectory);

// The export folder for this program and user.
QString DefaultExportFolder();

} // namespace melvaro
