#include "runtime/Runtime.h"

#include "browser/BrowserEngine.h"
#include "runtime/ControlFactory.h"
#include "runtime/Controls.h"
#include "runtime/PropertyIndex.h"
#include "runtime/skin/SkinFrame.h"
#include "runtime/skin/SkinStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace melvaro {

struct Runtime::Loaded {
    const FormDef* form = nullptr;
    QPointer<WindowHost> host;
    QPointer<skin::SkinFrame> frame;
    std::map<QString, QPointer<QObject>> controls;
    std::map<QString, ControlKind> kinds;
};

namespace {

QObject* asObject(PropertyTarget* t) {
    return dynamic_cast<QObject*>(t);
}

} // namespace

Runtime::Runtime(QObject* parent) : QObject(parent), fatalHandler_(DefaultFatalError) {
    qRegisterMetaType<ByteSet>();
}

Runtime::~Runtime() {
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
    const QString name = form.name;
    forms_[name] = std::move(form);
}

void Runtime::RegisterHandlers(std::span<const EventBinding> bindings) {
    for (const EventBinding& b : bindings) {
        RegisterHandler(b);
    }
}

namespace {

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

// ------------------------------------------------------------------ loading

void Runtime::LoadStartWindow(const QString& window) {
    static bool limitsTold = false;
    if (!limitsTold && !WindowSystemReportsMinimize()) {
        limitsTold = true;
        // Said once, on the standard error: on native Wayland the compositor
        // keeps what X11 lets the program decide.
        std::fprintf(
            stderr, "%s\n",
            QStringLiteral("Melvaro音乐：在原生 Wayland 会话中，窗口位置（控制台置于屏幕顶部中央、"
                           "窗口居中）、窗口置顶和窗口透明度由合成器决定，本程序无法设置；"
                           "最小化时若有托盘则隐藏到托盘。不设 QT_QPA_PLATFORM 时程序经 "
                           "Xwayland 运行，以上功能均可用。")
                .toLocal8Bit()
                .constData());
    }
    if (forms_.find(window) == forms_.end()) {
        Fatal(QStringLiteral("载入启动窗口失败"));
    }
    LoadWindow(window);
    if (!IsLoaded(window)) {
        Fatal(QStringLiteral("载入启动窗口失败"));
    }
}

int Runtime::RunMessageLoop() {
    if (loaded_.empty()) {
        return 0;
    }
    // Hidden windows keep the program running; the loop ends with the last
    // loaded window, not with the last visible one.
    QApplication::setQuitOnLastWindowClosed(false);
    inMessageLoop_ = true;
    const int code = QApplication::exec();
    inMessageLoop_ = false;
    return code;
}

void Runtime::LoadWindow(const QString& window) {
    if (Loaded* w = loaded(window)) {
        if (w->host->isMinimized()) {
            w->host->showNormal();
        }
        w->host->raise();
        w->host->activateWindow();
        return;
    }
    createWindow(formOf(window));
}

void Runtime::createWindow(const FormDef& form) {
    auto w = std::make_unique<Loaded>();
    w->form = &form;
    auto* host = new WindowHost(form.name);
    w->host = host;
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (form.minimizable) {
        flags |= Qt::WindowMinimizeButtonHint;
    }
    if (!form.ownTaskbarButton) {
        flags |= Qt::Tool;
    }
    if (form.topMost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    host->setWindowFlags(flags);
    host->setFixedSize(form.size);
    host->setWindowTitle(form.caption);
    host->setFont(skin::uiFont(9));

    std::map<QString, QWidget*> containers;
    std::map<QWidget*, QButtonGroup*> radioGroups;
    for (const ControlDef& def : form.controls) {
        QWidget* parent = host;
        if (!def.container.isEmpty()) {
            const auto it = containers.find(def.container);
            if (it == containers.end()) {
                delete host;
                Fatal(QStringLiteral("容器不存在：") + def.container);
            }
            parent = it->second;
        } else if (w->frame != nullptr && def.kind != ControlKind::Frame) {
            parent = w->frame;
        }
        ControlContext context{*this, form, host, parent, browserEngine_, radioGroups};
        QObject* object = BuildControl(def, context);
        object->setObjectName(def.name);
        if (def.kind == ControlKind::Frame) {
            w->frame = static_cast<skin::SkinFrame*>(object);
            const QString name = form.name;
            connect(w->frame, &skin::SkinFrame::firstPainted, this, [this, name] {
                emit windowFirstPainted(name);
                // The web engine starts after the first frame is on screen.
                QTimer::singleShot(0, this, [this, name] { materializeBrowsers(name); });
            });
        } else if (def.kind == ControlKind::Group || def.kind == ControlKind::PlainGroup) {
            containers[def.name] = static_cast<QWidget*>(object);
        }
        w->controls[def.name] = object;
        w->kinds[def.name] = def.kind;
    }
    for (const MenuDef& menuDef : form.menus) {
        auto* menu = new MenuControl(menuDef.name, host);
        w->controls[menuDef.name] = menu;
        for (const MenuItemDef& item : menuDef.items) {
            auto* control = new MenuItemControl(item, menu);
            menu->items.push_back(control);
            if (item.caption != QStringLiteral("-")) {
                w->controls[item.caption] = control;
            }
        }
    }
    for (const ControlDef& def : form.controls) {
        if (def.kind != ControlKind::Tray || def.extra.isEmpty()) {
            continue;
        }
        auto* tray = qobject_cast<TrayControl*>(w->controls[def.name].data());
        auto* menu = qobject_cast<MenuControl*>(w->controls[def.extra].data());
        if (tray != nullptr && menu != nullptr) {
            tray->shareMenu(menu, [this, name = form.name](const QString& item) {
                if (IsLoaded(name)) {
                    Dispatch(name, item, event::Click);
                }
            });
        }
    }

    if (form.centred) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        host->move(screen.left() + (screen.width() - form.size.width()) / 2,
                   screen.top() + (screen.height() - form.size.height()) / 2);
    }

    const QString name = form.name;
    connect(host, &WindowHost::closing, this, [this, name] { onHostClosed(name); });
    // Raised once the change is complete: QWidget::showMinimized, for one,
    // shows the window again after its state change event.
    connect(
        host, &WindowHost::stateChanged, this,
        [this, name] {
            if (IsLoaded(name)) {
                Dispatch(name, name, event::WindowSizeChanged);
            }
        },
        Qt::QueuedConnection);
    loaded_[name] = std::move(w);

    bool show = form.visible;
    const auto pending = pending_.find(name);
    if (pending != pending_.end()) {
        const std::vector<PendingWrite> writes = std::move(pending->second);
        pending_.erase(pending);
        for (const PendingWrite& write : writes) {
            if (write.control == name && write.index == prop::Common::Visible) {
                show = write.value.toBool();
            }
            SetProperty(name, write.control, write.index, write.value);
        }
    }
    Dispatch(name, name, event::WindowCreated);
    if (!IsLoaded(name)) {
        return; // the creation handler unloaded it
    }
    if (show) {
        host->show();
    }
    if (loaded(name)->frame == nullptr) {
        QTimer::singleShot(0, this, [this, name] { materializeBrowsers(name); });
    }
    emit windowLoaded(name);
}

void Runtime::materializeBrowsers(const QString& window) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        return;
    }
    for (auto& [name, object] : w->controls) {
        if (auto* browser = qobject_cast<BrowserControl*>(object.data())) {
            browser->materialize();
        }
    }
}

void Runtime::UnloadWindow(const QString& window) {
    // Runs after the current handler has returned; safe from any thread.
    QMetaObject::invokeMethod(
        this,
        [this, window] {
            if (Loaded* w = loaded(window)) {
                w->host->close();
            }
        },
        Qt::QueuedConnection);
}

void Runtime::onHostClosed(const QString& window) {
    const auto it = loaded_.find(window);
    if (it == loaded_.end()) {
        return;
    }
    std::unique_ptr<Loaded> w = std::move(it->second);
    loaded_.erase(it);
    if (w->host != nullptr) {
        w->host->hide();
        w->host->deleteLater(); // its controls and tray icon go with it
        std::erase_if(retired_, [](const QPointer<WindowHost>& h) { return h.isNull(); });
        retired_.emplace_back(w->host);
    }
    emit windowUnloaded(window);
    if (loaded_.empty() && inMessageLoop_) {
        if (!beforeLoopEnds_) {
            QCoreApplication::quit();
            return;
        }
        // Queued: the closing window is still in its close handling here.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!loaded_.empty()) {
                    return; // a window came back meanwhile (another start asked for it)
                }
                for (const QPointer<WindowHost>& host : std::exchange(retired_, {})) {
                    delete host.data();
                }
                beforeLoopEnds_();
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
    }
}

// --------------------------------------------------------------- properties

PropertyTarget* Runtime::targetOf(Loaded& w, const QString& control) {
    const auto it = w.controls.find(control);
    if (it == w.controls.end() || it->second == nullptr) {
        Fatal(QStringLiteral("控件不存在：") + control);
    }
    auto* target = dynamic_cast<PropertyTarget*>(it->second.data());
    if (target == nullptr) {
        Fatal(QStringLiteral("控件没有属性：") + control);
    }
    return target;
}

void Runtime::SetProperty(const QString& window, const QString& control, int index,
                          const QVariant& value) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        if (index >= 0 && index <= prop::Common::LastCommon) {
            pending_[window].push_back({control, index, value});
            return;
        }
        Fatal(kWindowNotLoaded);
    }
    if (control == window) {
        writeWindowProperty(*w, index, value);
    } else {
        PropertyTarget* target = targetOf(*w, control);
        auto* widget = qobject_cast<QWidget*>(asObject(target));
        if (!target->writeProperty(index, value) &&
            (widget == nullptr || !writeCommon(widget, index, value))) {
            Fatal(QStringLiteral("属性不存在：%1 %2").arg(control).arg(index));
        }
    }
    emit propertyWritten(window, control, index, value);
}

QVariant Runtime::GetProperty(const QString& window, const QString& control, int index) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    if (control == window) {
        return readWindowProperty(*w, index);
    }
    PropertyTarget* target = targetOf(*w, control);
    if (std::optional<QVariant> v = target->readProperty(index)) {
        return *v;
    }
    auto* widget = qobject_cast<QWidget*>(asObject(target));
    if (widget != nullptr) {
        if (std::optional<QVariant> v = readCommon(widget, index)) {
            return *v;
        }
    }
    Fatal(QStringLiteral("属性不存在：%1 %2").arg(control).arg(index));
}

bool Runtime::writeCommon(QWidget* widget, int index, const QVariant& value) {
    QRect g = widget->geometry();
    switch (index) {
    case prop::Common::Left:
        g.moveLeft(value.toInt());
        break;
    case prop::Common::Top:
        g.moveTop(value.toInt());
        break;
    case prop::Common::Width:
        g.setWidth(value.toInt());
        break;
    case prop::Common::Height:
        g.setHeight(value.toInt());
        break;
    case prop::Common::Disabled:
        widget->setEnabled(!value.toBool());
        return true;
    case prop::Common::Visible:
        widget->setVisible(value.toBool());
        return true;
    case prop::Common::ToolTip:
        widget->setToolTip(value.toString());
        return true;
    case prop::Common::Tag:
        widget->setProperty("melvaroTag", value);
        return true;
    default:
        return false;
    }
    widget->setGeometry(g);
    return true;
}

std::optional<QVariant> Runtime::readCommon(QWidget* widget, int index) const {
    switch (index) {
    case prop::Common::Left:
        return widget->x();
    case prop::Common::Top:
        return widget->y();
    case prop::Common::Width:
        return widget->width();
    case prop::Common::Height:
        return widget->height();
    case prop::Common::Disabled:
        return !widget->isEnabled();
    case prop::Common::Visible:
        return widget->isWindow() ? widget->isVisible()
                                  : widget->isVisibleTo(widget->parentWidget());
    case prop::Common::ToolTip:
        return widget->toolTip();
    case prop::Common::Tag:
        return widget->property("melvaroTag");
    default:
        return std::nullopt;
    }
}

void Runtime::writeWindowProperty(Loaded& w, int index, const QVariant& value) {
    WindowHost* host = w.host;
    switch (index) {
    case prop::Window::Caption:
        host->setWindowTitle(value.toString());
        return;
    case prop::Window::Icon:
        host->setWindowIcon(QIcon(skin::pixmapFrom(value.value<ByteSet>())));
        return;
    case prop::Window::Visible:
        if (value.toBool()) {
            host->clearUnreportedMinimize();
        }
        if (value.toBool() && !host->isVisible() && host->isMinimized()) {
            // A window hidden while minimized is shown as an ordinary one:
            // mapped iconic, the window manager would report it minimized
            // again after a following restore.
            host->setWindowState(host->windowState() & ~Qt::WindowMinimized);
        }
        break;
    case prop::Window::State:
        switch (value.toInt()) {
        case prop::WindowState::Normal:
            // Ignored while the window is hidden.
            if (host->isVisible()) {
                host->clearUnreportedMinimize();
                host->showNormal();
                host->raise();
                host->activateWindow();
                // Hiding a window leaves it Qt's focus window, though no
                // longer the active one. When the window system's focus-out
                // and focus-in come close together (a fast double click on
                // the tray icon), Qt sees no focus change, and the window,
                // shown with the keyboard focus, was never made active again.
                if (QGuiApplication::focusWindow() == host->windowHandle() &&
                    QApplication::activeWindow() != host) {
                    // Qt 6.5 deprecated this for activateWindow(), which
                    // is what did not take here; nothing public replaces it.
                    QT_WARNING_PUSH
                    QT_WARNING_DISABLE_DEPRECATED
                    QApplication::setActiveWindow(host);
                    QT_WARNING_POP
                }
            }
            return;
        case prop::WindowState::Minimized:
            host->minimize();
            return;
        default:
            return; // the windows here cannot be maximized
        }
    case prop::Window::TopMost: {
        const bool on = value.toBool();
        Qt::WindowFlags flags = host->windowFlags();
        flags.setFlag(Qt::WindowStaysOnTopHint, on);
        if (flags != host->windowFlags()) {
            // Told to the window system in place: neither moved, resized,
            // hidden nor activated (QWidget::setWindowFlags would unmap it).
            host->overrideWindowFlags(flags);
            if (QWindow* native = host->windowHandle()) {
                native->setFlags(flags);
            }
        }
        if (!on) {
            applyTopMostToOthers(host->objectName());
        }
        return;
    }
    default:
        break;
    }
    if (!writeCommon(host, index, value)) {
        Fatal(QStringLiteral("属性不存在：%1 %2").arg(host->objectName()).arg(index));
    }
}

void Runtime::applyTopMostToOthers(const QString& except) {
    // Windows without a taskbar button that asked to stay on top (the control
    // bar) are put back above the others.
    for (auto& [name, w] : loaded_) {
        if (name == except || w->form->ownTaskbarButton || !w->host->isVisible()) {
            continue;
        }
        if (w->host->windowFlags() & Qt::WindowStaysOnTopHint) {
            w->host->raise();
        }
    }
}

QVariant Runtime::readWindowProperty(Loaded& w, int index) {
    WindowHost* host = w.host;
    switch (index) {
    case prop::Window::Caption:
        return host->windowTitle();
    case prop::Window::State:
        if (host->isMinimized() || host->minimizeUnreported()) {
            return prop::WindowState::Minimized;
        }
        return host->isMaximized() ? prop::WindowState::Maximized : prop::WindowState::Normal;
    case prop::Window::TopMost:
        return bool(host->windowFlags() & Qt::WindowStaysOnTopHint);
    default:
        break;
    }
    if (std::optional<QVariant> v = readCommon(host, index)) {
        return *v;
    }
    Fatal(QStringLiteral("属性不存在：%1 %2").arg(host->objectName()).arg(index));
}

// ----------------------------------------------------------------- commands

EventResult Runtime::Dispatch(const QString& window, const QString& control, int event,
                              const EventArgs& args) {
    const auto it = handlers_.find({window, control, event});
    if (it == handlers_.end()) {
        return std::nullopt;
    }
    const Handler handler = it->second; // the handler may re-register
    return handler(*this, args);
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
    return widget != nullptr ? widget->winId() : 0;
}

void Runtime::PlaceWindow(const QString& window, std::optional<int> left, std::optional<int> top,
                          std::optional<int> width, std::optional<int> height) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kWindowNotLoaded);
    }
    const QRect old = w->host->geometry();
    const QRect wanted(left.value_or(old.x()), top.value_or(old.y()), width.value_or(old.width()),
                       height.value_or(old.height()));
    if (wanted == old) {
        return;
    }
    if (wanted.size() != old.size()) {
        w->host->setFixedSize(wanted.size());
    }
    w->host->move(wanted.topLeft());
}

void Runtime::PopupMenu(const QString& window, const QString& menuName) {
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
    const QPoint cursor = QCursor::pos();
    const QSize size = menu.sizeHint();
    QAction* chosen = menu.exec(QPoint(cursor.x() - 5 - size.width(), cursor.y() - 5));
    if (chosen != nullptr && actions.count(chosen) != 0) {
        Dispatch(window, actions[chosen], event::Click);
    }
}

bool Runtime::OpenUrl(const QString& url) {
    return QDesktopServices::openUrl(QUrl(url));
}

} // namespace melvaro
