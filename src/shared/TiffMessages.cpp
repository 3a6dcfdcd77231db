#include "shared/TiffMessages.h"

#include <QLoggingCategory>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <tiffio.h>

namespace melvaro {

namespace {

Q_LOGGING_CATEGORY(lcPictures, "melvaro.pictures")

void logTiff(const char* kind, const char* module, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    qCDebug(lcPictures, "libtiff %s: %s: %s", kind, module != nullptr ? module : "", text);
}

void onError(const char* module, const char* format, va_list args) {
    logTiff("error", module, format, args);
}

void onWarning(const char* module, const char* format, va_list args) {
    logTiff("warning", module, format, args);
}

} // namespace

void RouteTiffMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(onError);
        TIFFSetWarningHandler(onWarning);
    });
}

} // namespace melvaro
