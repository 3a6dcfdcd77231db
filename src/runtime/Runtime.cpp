#include "runtime/Runtime.h"

#include "runtime/Controls.h"
#include "runtime/LoadedWindow.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinStyle.h"
#include "shared/NestedLoop.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QWindow>
#include <cstdlib>
#include <utility>

namespace melvaro {

Runtime::Runtime(QObject* parent) : QObject(parent), fatalHandler_(DefaultFatalError) {
    qRegisterMetaType<ByteSet>();
}

Runtime::~Runtime() {
    closeBoxes();
    // Destroy the windows (and their browser pages) while the engine is alive.
    for (auto& [name, w] : loaded_) {
        delete w->host.data();
    }
    loaded_.clear();
    // Windows closed just before the loop ended may still await deletion.
    for (const QPointer<WindowHost>& host : retired_) {
        delete host.data();
    }
}

void Runtime::RegisterForm(FormDef form) {
    // Copied first, because the move below may empty form.name.
    const QString name = form.name;
    forms_[name] = std::move(form);
}

void Runtime::RegisterHandlers(std::span<const EventBinding> bindings) {
    for (const EventBinding& b : bindings) {
        RegisterHandler(b);
    }
}

namespace {

// Accepts the names under which events are raised: the window itself for window events, a control,
// a menu, or a menu item by its caption. createWindow files the items under the same captions.
bool formHas(const FormDef& form, const QString& name) {
    if (name == form.name) {
        return true;
    }
    for (const ControlDef& control : form.controls) {
        if (control.name == name) {
            return true;
        }
    }
    for (const MenuDef& menu : form.menus) {
        if (menu.name == name) {
            return true;
        }
        for (const MenuItemDef& item : menu.items) {
            if (item.caption == name) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

void Runtime::RegisterHandler(EventBinding binding) {
    // A misspelt name would register a handler that never fires.
    if (!formHas(formOf(binding.window), binding.control)) {
        Fatal(QStringLiteral("窗口%1没有控件：%2").arg(binding.window, binding.control));
    }
    // One handler is kept for each window, control and event; registering the same three again
    // replaces the earlier handler.
    handlers_[{binding.window, binding.control, binding.event}] = std::move(binding.handler);
}

void Runtime::SetBrowserEngine(browser::BrowserEngine* engine) {
    browserEngine_ = engine;
}
void Runtime::SetFatalErrorHandler(FatalErrorHandler handler) {
    fatalHandler_ = std::move(handler);
}
void Runtime::SetDialogRunner(DialogRunner runner) {
    dialogRunner_ = std::move(runner);
}

// Never returns to its caller. Code throughout relies on this and uses a pointer or iterator right
// after the check that calls Fatal, with no branch of its own.
void Runtime::Fatal(const QString& message, std::optional<int> code) {
    fatalHandler_(message, code);
    std::exit(EXIT_FAILURE); // a handler that returns still ends the process
}

const FormDef& Runtime::formOf(const QString& window) {
    const auto it = forms_.find(window);
    if (it == forms_.end()) {
        Fatal(QStringLiteral("窗口不存在：") + window);
    }
    return it->second;
}

Runtime::Loaded* Runtime::loaded(const QString& window) const {
    const auto it = loaded_.find(window);
    return it == loaded_.end() ? nullptr : it->second.get();
}

bool Runtime::IsLoaded(const QString& window) const {
    return loaded(window) != nullptr;
}

std::vector<QString> Runtime::LoadedWindows() const {
    std::vector<QString> names;
    for (const auto& [name, w] : loaded_) {
        names.push_back(name);
    }
    return names;
}

QWidget* Runtime::Window(const QString& window) const {
    const Loaded* w = loaded(window);
    return w != nullptr ? w->host.data() : nullptr;
}

// Null stands for both an unloaded window and an unknown control, so callers that must tell them
// apart check the window first. The window's own name gives its host.
QObject* Runtime::Control(const QString& window, const QString& control) const {
    const Loaded* w = loaded(window);
    if (w == nullptr) {
        return nullptr;
    }
    if (control == window) {
        return w->host.data();
    }
    const auto it = w->controls.find(control);
    return it == w->controls.end() ? nullptr : it->second.data();
}

// ----------------------------------------------------------------- commands

EventResult Runtime::Dispatch(const QString& window, const QString& control, int event,
                              const EventArgs& args) {
    const auto it = handlers_.find({window, control, event});
    if (it == handlers_.end()) {
        return std::nullopt;
    }
    const Handler handler = it->second; // the handler may re-register
    dispatching_.push_back(window);
    const EventResult result = handler(*this, args);
    dispatching_.pop_back();
    return result;
}

QWidget* Runtime::HandlerWindow() const {
    return dispatching_.empty() ? nullptr : Window(dispatching_.back());
}

WId Runtime::GetNativeHandle(const QString& window, const QString& control) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    if (control == window) {
        return w->host->winId();
    }
    auto* widget = qobject_cast<QWidget*>(Control(window, control));
    // Qt makes a native window on demand when winId is called on a child widget. Controls that are
    // not widgets, and unknown names, give 0.
    return widget != nullptr ? widget->winId() : 0;
}

void Runtime::PlaceWindow(const QString& window, std::optional<int> left, std::optional<int> top,
                          std::optional<int> width, std::optional<int> height) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    const QRect old = w->host->geometry();
    // Values left out keep the present ones. With the window at (100, 50) and only left given as
    // 300, the wanted place is (300, 50) at the old size.
    const QRect wanted(left.value_or(old.x()), top.value_or(old.y()), width.value_or(old.width()),
                       height.value_or(old.height()));
    if (wanted == old) {
        return;
    }
    if (wanted.size() != old.size()) {
        // createWindow fixed the size, so a plain resize would be held to the old one; the fixed
        // size itself has to change.
        w->host->setFixedSize(wanted.size());
    }
    w->host->move(wanted.topLeft());
}

void Runtime::PopupMenu(const QString& window, const QString& menuName, std::optional<QPoint> at) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    auto* menuControl = qobject_cast<MenuControl*>(Control(window, menuName));
    if (menuControl == nullptr) {
        Fatal(QStringLiteral("菜单不存在：") + menuName);
    }
    QMenu menu;
    menu.setObjectName(menuName);
    menu.setFont(skin::uiFont(9));
    std::map<QAction*, QString> actions;
    for (const MenuItemControl* item : menuControl->items) {
        if (item->hidden) {
            continue;
        }
        if (item->caption == QStringLiteral("-")) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item->caption);
        action->setEnabled(!item->disabled);
        actions[action] = item->objectName();
    }
    w->host->raise();
    w->host->activateWindow();
    // Hung from the window: on Wayland a popup with no window to hang from
    // (none of the program's has the focus) becomes a window of its own.
    menu.winId();
    if (QWindow* popup = menu.windowHandle()) {
        popup->setTransientParent(w->host->windowHandle());
    }
    const QPoint cursor = at.value_or(QCursor::pos());
    const QSize size = menu.sizeHint();
    QAction* chosen = nullptr;
    {
        const NestedLoop loop(w->host, [&menu] { menu.close(); });
        chosen = menu.exec(QPoint(cursor.x() - 5 - size.width(), cursor.y() - 5));
    }
    // The window may have gone while the menu was open (the program ended).
    if (chosen != nullptr && actions.count(chosen) != 0 && IsLoaded(window)) {
        Dispatch(window, actions[chosen], event::Click);
    }
}

bool Runtime::OpenUrl(const QString& url) {
    // The result tells whether the request was handed to the desktop, not whether the page could
    // be opened.
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace melvaro
