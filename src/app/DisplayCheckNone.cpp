#include "app/DisplayCheck.h"

namespace melvaro::app {

bool DisplayAnswers(const SessionEnvironment& /*session*/) {
    return true; // no way to ask here: Qt says what it finds
}

} // namespace melvaro::app
