/*
 * Copies data between Qt's strings and byte arrays and ByteSet. BytesToText goes through
 * BytesBeforeNul and so stops at a zero byte, whereas ToByteArray keeps such bytes and what
 * follows them.
 */
#include "shared/TextBytes.h"

#include <cstring>

namespace melvaro {

namespace {

// The span borrows the array's storage, so it must not outlive the array or a change to it.
std::span<const std::uint8_t> AsSpan(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace

ByteSet TextToBytes(const QString& text) {
    return ToByteSet(text.toUtf8());
}

QString BytesToText(const ByteSet& bytes) {
    return QString::fromUtf8(BytesBeforeNul(bytes));
}

QByteArray BytesBeforeNul(const ByteSet& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const auto* nul = static_cast<const char*>(std::memchr(begin, 0, bytes.size()));
    return QByteArray(begin, nul ? nul - begin : bytes.size());
}

QByteArray ToByteArray(const ByteSet& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

ByteSet ToByteSet(const QByteArray& bytes) {
    return ByteSet::fromBytes(AsSpan(bytes));
}

} // namespace melvaro
