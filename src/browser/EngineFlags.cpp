#include "browser/EngineFlags.h"

namespace melvaro::browser {

namespace {
const QByteArray kSwitch = QByteArrayLiteral("--disable-features=");
} // namespace

QByteArray WithFeaturesDisabled(const QByteArray& flags, const QByteArrayList& features) {
    QByteArrayList kept;
    QByteArrayList disabled;
    qsizetype switchAt = -1;
    for (const QByteArray& flag : flags.simplified().split(' ')) {
        if (flag.isEmpty()) {
            continue;
        }
        if (!flag.startsWith(kSwitch)) {
            kept << flag;
            continue;
        }
        if (switchAt < 0) {
            switchAt = kept.size();
        }
        for (const QByteArray& feature : flag.mid(kSwitch.size()).split(',')) {
            if (!feature.isEmpty() && !disabled.contains(feature)) {
                disabled << feature;
            }
        }
    }
    for (const QByteArray& feature : features) {
        if (!disabled.contains(feature)) {
            disabled << feature;
        }
    }
    if (!disabled.isEmpty()) {
        kept.insert(switchAt < 0 ? kept.size() : switchAt, kSwitch + disabled.join(','));
    }
    return kept.join(' ');
}

} // namespace melvaro::browser
