#include "shared/DebugOutput.h"

#include <QByteArray>
#include <QtGlobal>

namespace melvaro {

bool DiagnosticsWanted() {
    return qgetenv(kDebugVariable) == "1";
}

} // namespace melvaro
