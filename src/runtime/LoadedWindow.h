#pragma once

#include "runtime/Runtime.h"

#include <QPointer>
#include <map>

namespace melvaro {

namespace skin {
class SkinFrame;
}

// A window made from its form, and its controls by name.
struct Runtime::Loaded {
    const FormDef* form = nullptr;
    QPointer<WindowHost> host;
    QPointer<skin::SkinFrame> frame;
    std::map<QString, QPointer<QObject>> controls;
    std::map<QString, ControlKind> kinds;
};

} // namespace melvaro
