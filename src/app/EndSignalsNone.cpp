#include "app/EndSignals.h"

namespace melvaro::app {

// Without POSIX signals the system ends the program in its own way.
EndSignals::EndSignals(QObject* parent) : QObject(parent) {}

EndSignals::~EndSignals() = default;

void EndSignals::onNotified() {}

} // namespace melvaro::app
