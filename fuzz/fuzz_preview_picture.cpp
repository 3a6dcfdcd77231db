// Feeds arbitrary bytes to the picture preview's reading path: the metafile
// header reader and the decode for the preview area. A chosen file is
// untrusted input.
#include "picker/MetafileHeader.h"
#include "picker/PreviewCaptions.h"
#include "picker/PreviewPicture.h"
#include "shared/DecodeBudget.h"

#include <QBuffer>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckHeader(std::span<const std::uint8_t> bytes) {
    const auto header = melvaro::picker::ReadMetafileHeader(bytes);
    if (header && (header->width <= 0 || header->height <= 0)) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Image plugins need an application object; no display is used.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckHeader(std::span(data, size));

    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize area(150, 200);
    const melvaro::picker::PreviewPicture picture =
        melvaro::picker::ReadPreviewPicture(buffer, area);
    if (picture.width < 0 || picture.height < 0) {
        __builtin_trap();
    }
    if (!picture.image.isNull() &&
        qint64(picture.image.width()) * picture.image.height() * 4 > melvaro::kDecodeBudgetBytes) {
        __builtin_trap();
    }
    QImage target(area, QImage::Format_RGB32);
    melvaro::picker::DrawPreview(target, picture);
    (void)melvaro::picker::SizeCaption(static_cast<std::int64_t>(size));
    return 0;
}
