#pragma once

// JPEGs Qt's writer does not make, written by libjpeg: CMYK files, and
// sequential files whose components each come in a scan of their own. The
// suite links libjpeg (JPEG::JPEG).
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
extern "C" {
#include <jpeglib.h>
}

namespace melvaro::test {

struct LibJpegPicture {
    int width = 16;
    int height = 16;
    J_COLOR_SPACE colourSpace = JCS_RGB;       // of the samples; CMYK is stored as CMYK
    std::vector<JSAMPLE> pixel{128, 128, 128}; // every pixel's samples
    // Sequential, one scan for each component: libjpeg then keeps the
    // whole picture's coefficients while decoding, as for a progressive one.
    bool scanPerComponent = false;
};

inline QByteArray libjpegBytes(const LibJpegPicture& picture) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = int(picture.pixel.size());
    info.in_color_space = picture.colourSpace;
    jpeg_set_defaults(&info);
    std::vector<jpeg_scan_info> scans;
    if (picture.scanPerComponent) {
        for (int c = 0; c < info.num_components; ++c) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Se = DCTSIZE2 - 1; // all coefficients, at full precision
            scans.push_back(scan);
        }
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row;
    for (int x = 0; x < picture.width; ++x) {
        row.insert(row.end(), picture.pixel.begin(), picture.pixel.end());
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

} // namespace melvaro::test
