#pragma once

#include <QString>
#include <optional>

namespace melvaro::desktop {

// The browser profile's folder made ready to hold the instance socket: made
// when missing and kept private to the user. Nothing when it cannot be
// trusted (another user's folder, a symbolic link, not a folder).
std::optional<QString> PrivateProfileFolder(const QString& profileFolder);

// The path of the local socket of the instance running on this profile: in
// the profile's folder, so every start on the profile finds it whatever its
// environment (XDG_RUNTIME_DIR, TMPDIR, DISPLAY). Where that path is too long
// for a socket, a name made from the profile's path in the user's private
// folder under /tmp. Nothing when neither can be trusted.
std::optional<QString> InstanceSocketPath(const QString& profileFolder);

// Whether path is a real directory owned by this user that nobody else may
// enter or write to.
bool IsPrivateFolder(const QString& path);

} // namespace melvaro::desktop
