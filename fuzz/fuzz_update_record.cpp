// Feeds arbitrary bytes to the update record reader: the server's record is
// untrusted input.
#include "update/UpdateRecord.h"

#include <cstddef>
#include <cstdint>

namespace {

// Rebuilding the text from the pieces and separators must give the input
// back, apart from an empty last piece, which the split drops.
using Splitter = QList<QByteArray> (*)(const QByteArray&, const QByteArray&);
void CheckSplit(Splitter split, const QByteArray& text, const QByteArray& separator) {
    const QList<QByteArray> pieces = split(text, separator);
    if (text.isEmpty()) {
        if (!pieces.isEmpty()) {
            __builtin_trap();
        }
        return;
    }
    QByteArray joined = pieces.join(separator);
    if (joined != text && joined + separator != text) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const Splitter split : {&melvaro::update::SplitText, &melvaro::update::SplitRecord}) {
        CheckSplit(split, body, QByteArrayLiteral("///"));
        CheckSplit(split, body, QByteArrayLiteral("\\\\\\"));
    }

    const melvaro::update::UpdateDecision decision = melvaro::update::DecideUpdate("3.2.5.0", body);
    if (decision.message.text.isEmpty() || decision.message.title.isEmpty()) {
        __builtin_trap();
    }
    // Whatever the record, the box stays small enough for any screen.
    if (decision.message.text.size() > 4000) {
        __builtin_trap();
    }
    if (decision.downloadUrl && decision.kind != melvaro::update::UpdateDecision::Kind::Offer) {
        __builtin_trap();
    }
    if (decision.downloadUrl) {
        const QString scheme = decision.downloadUrl->scheme();
        if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            decision.downloadUrl->host().isEmpty()) {
            __builtin_trap();
        }
    }
    return 0;
}
