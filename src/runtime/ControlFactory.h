#pragma once

#include "runtime/FormTable.h"

#include <QObject>
#include <QWidget>
#include <map>

class QButtonGroup;

namespace melvaro::browser {
class BrowserEngine;
}

namespace melvaro {

class Runtime;
class WindowHost;

// What building one control needs from the window being built.
struct ControlContext {
    Runtime& runtime;
    const FormDef& form;
    WindowHost* host;
    QWidget* parent; // the frame, a group box, or the host itself
    browser::BrowserEngine* engine;
    std::map<QWidget*, QButtonGroup*>& radioGroups; // one group per container
};

// Builds one control from its form row and wires its events to the runtime's
// Dispatch. Adding a control kind touches this file alone.
QObject* BuildControl(const ControlDef& def, ControlContext& context);

} // namespace melvaro
