#include "browser/RequestAddress.h"

namespace melvaro::browser {

namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool hasStrayPercent(const QByteArray& s) {
    for (qsizetype i = s.indexOf('%'); i >= 0; i = s.indexOf('%', i + 1)) {
        if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) {
            return true;
        }
    }
    return false;
}

// One part of the address, with the re-encoding of its "%" undone when
// that is what happened to it.
QByteArray asSent(const QByteArray& part) {
    if (!part.contains('%')) {
        return part;
    }
    for (qsizetype i = part.indexOf('%'); i >= 0; i = part.indexOf('%', i + 1)) {
        if (i + 2 >= part.size() || part[i + 1] != '2' || part[i + 2] != '5') {
            return part; // an escape QUrl kept: no re-encoding here
        }
    }
    QByteArray undone = part;
    undone.replace("%25", "%");
    return hasStrayPercent(undone) ? undone : part;
}

} // namespace

QByteArray RequestAddress(const QUrl& url) {
    QByteArray address = url.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    address += asSent(url.path(QUrl::FullyEncoded).toLatin1());
    if (url.hasQuery()) {
        address += '?' + asSent(url.query(QUrl::FullyEncoded).toLatin1());
    }
    if (url.hasFragment()) {
        address += '#' + asSent(url.fragment(QUrl::FullyEncoded).toLatin1());
    }
    return address;
}

} // namespace melvaro::browser
