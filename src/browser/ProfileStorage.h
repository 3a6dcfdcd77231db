#pragma once

#include <QString>

namespace melvaro::browser {

// The engine writes blobs that no longer fit in its share of memory into
// this folder of the profile, up to a tenth of the disk. With a file in its
// place the engine keeps blobs in memory only and refuses one beyond its
// share there. A folder left by an earlier run holds only such blobs, which
// the engine would delete at start anyway. False when the file cannot be made.
bool KeepBlobsOffDisk(const QString& blobFolder);

} // namespace melvaro::browser
