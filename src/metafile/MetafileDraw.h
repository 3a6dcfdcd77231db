#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace melvaro::metafile {

// Loads what drawing needs from disk (fonts, character set tables, the WMF
// player's font maps) while files may still be opened.
void PrepareDrawing();

// Draws the metafile's picture stretched over an image of `size`: an
// enhanced metafile through its SVG translation, a Windows metafile through
// libwmf's bitmap back end. A null image when the bytes are neither or the
// library gives up.
QImage DrawMetafile(const QByteArray& bytes, const QSize& size);

} // namespace melvaro::metafile
