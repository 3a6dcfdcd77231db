#include "mpris/MprisAdaptors.h"

#include "desktop/DesktopIdentity.h"

namespace melvaro::mpris {

RootAdaptor::RootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

QString RootAdaptor::identity() const {
    return QStringLiteral("Melvaro音乐");
}

QString RootAdaptor::desktopEntry() const {
    return desktop::kDesktopId;
}

PlayerAdaptor::PlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

} // namespace melvaro::mpris
