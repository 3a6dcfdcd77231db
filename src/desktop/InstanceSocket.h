#pragma once

#include <QString>
#include <optional>

namespace melvaro::desktop {

// A folder only the current user can enter: $XDG_RUNTIME_DIR when it is the
// user's own private folder, else "melvaro-<uid>" in the temporary folder,
// made private if new. Nothing when neither can be trusted (a folder that
// another user owns, a symbolic link, or one others may write to).
std::optional<QString> PrivateRuntimeFolder();

// The path of the running instance's local socket, in that folder.
std::optional<QString> InstanceSocketPath();

// Whether path is a real directory owned by this user that nobody else may
// enter or write to.
bool IsPrivateFolder(const QString& path);

} // namespace melvaro::desktop
