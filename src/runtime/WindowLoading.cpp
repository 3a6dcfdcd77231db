#include "runtime/ControlFactory.h"
#include "runtime/Controls.h"
#include "runtime/LoadedWindow.h"
#include "runtime/PropertyIndex.h"
#include "runtime/Runtime.h"
#include "runtime/skin/SkinFrame.h"
#include "runtime/skin/SkinStyle.h"
#include "shared/NestedLoop.h"

#include <QApplication>
#include <QButtonGroup>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <utility>

// Loading windows from their forms, the message loop, and unloading.
namespace melvaro {

void Runtime::LoadStartWindow(const QString& window) {
    static bool limitsTold = false;
    if (!limitsTold && !WindowSystemReportsMinimize()) {
        limitsTold = true;
        // Said once, on the standard error: on native Wayland the compositor
        // keeps what X11 lets the program decide. The way back to those is
        // Xwayland, where the session has one (its DISPLAY).
        const QString way =
            qEnvironmentVariableIsEmpty("DISPLAY")
                ? QStringLiteral("本会话没有 Xwayland（未设 DISPLAY），这些功能无法使用。")
                : QStringLiteral("不设 QT_QPA_PLATFORM 时程序经 Xwayland 运行，以上功能均可用。");
        std::fprintf(
            stderr, "%s\n",
            (QStringLiteral("Melvaro音乐：在原生 Wayland 会话中，窗口位置（控制台置于屏幕顶部中央、"
                            "窗口居中）、窗口置顶和窗口透明度由合成器决定，本程序无法设置；"
                            "最小化时若有托盘则隐藏到托盘。") +
             way)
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

namespace {

WindowHost* newHost(const FormDef& form) {
    auto* host = new WindowHost(form.name);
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
    host->setAccessibleName(form.accessibleName);
    host->setFont(skin::uiFont(9));
    return host;
}

void centreOnScreen(QWidget* host, QSize size) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    host->move(screen.left() + (screen.width() - size.width()) / 2,
               screen.top() + (screen.height() - size.height()) / 2);
}

// The controls the Tab key stops at, and the containers that hold them, each
// under its container (the window's own under nullptr).
void addTabStop(const ControlDef& def, QObject* object,
                const std::map<QString, QWidget*>& containers,
                std::map<QWidget*, std::vector<QWidget*>>& tabOrder) {
    const bool container = def.kind == ControlKind::Group || def.kind == ControlKind::PlainGroup;
    switch (def.kind) {
    case ControlKind::NavButton:
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Radio:
    case ControlKind::Edit:
    case ControlKind::Browser:
    case ControlKind::PlainCheck:
    case ControlKind::Group:
    case ControlKind::PlainGroup:
        break;
    default:
        return;
    }
    auto* widget = static_cast<QWidget*>(object);
    QWidget* parent = nullptr;
    if (!def.container.isEmpty()) {
        parent = containers.at(def.container);
    }
    tabOrder[parent].push_back(widget);
    if (container) {
        tabOrder[widget]; // a container, even while it holds no stop
    }
}

} // namespace

void Runtime::createWindow(const FormDef& form) {
    auto w = std::make_unique<Loaded>();
    w->form = &form;
    WindowHost* host = newHost(form);
    w->host = host;
    buildControls(*w);
    buildMenus(*w);
    if (form.centred) {
        centreOnScreen(host, form.size);
    }
    const QString name = form.name;
    watchHost(host, name);
    loaded_[name] = std::move(w);

    const bool show = applyPendingWrites(name, form.visible);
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

void Runtime::buildControls(Loaded& w) {
    const FormDef& form = *w.form;
    WindowHost* host = w.host;
    std::map<QString, QWidget*> containers;
    std::map<QWidget*, QButtonGroup*> radioGroups;
    std::map<QWidget*, std::vector<QWidget*>> tabOrder;
    for (const ControlDef& def : form.controls) {
        QWidget* parent = host;
        if (!def.container.isEmpty()) {
            const auto it = containers.find(def.container);
            if (it == containers.end()) {
                delete host;
                Fatal(QStringLiteral("容器不存在：") + def.container);
            }
            parent = it->second;
        } else if (w.frame != nullptr && def.kind != ControlKind::Frame) {
            parent = w.frame;
        }
        ControlContext context{*this, form, host, parent, browserEngine_, radioGroups};
        QObject* object = BuildControl(def, context);
        object->setObjectName(def.name);
        if (def.kind == ControlKind::Frame) {
            w.frame = static_cast<skin::SkinFrame*>(object);
            const QString name = form.name;
            connect(w.frame, &skin::SkinFrame::firstPainted, this, [this, name] {
                emit windowFirstPainted(name);
                // The web engine starts after the first frame is on screen.
                QTimer::singleShot(0, this, [this, name] { materializeBrowsers(name); });
            });
        } else if (def.kind == ControlKind::Group || def.kind == ControlKind::PlainGroup) {
            containers[def.name] = static_cast<QWidget*>(object);
        }
        w.controls[def.name] = object;
        w.kinds[def.name] = def.kind;
        addTabStop(def, object, containers, tabOrder);
    }
    std::vector<QPointer<QWidget>> stops = VisualTabOrder(tabOrder);
    if (w.frame != nullptr) {
        // The title bar's buttons come last, as the title bar of a window
        // drawn by the window manager is left out of the Tab order.
        stops.emplace_back(w.frame->minimizeButton());
        stops.emplace_back(w.frame->closeButton());
    }
    host->setTabStops(std::move(stops));
}

void Runtime::buildMenus(Loaded& w) {
    for (const MenuDef& menuDef : w.form->menus) {
        auto* menu = new MenuControl(menuDef.name, w.host);
        w.controls[menuDef.name] = menu;
        for (const MenuItemDef& item : menuDef.items) {
            auto* control = new MenuItemControl(item, menu);
            menu->items.push_back(control);
            if (item.caption != QStringLiteral("-")) {
                w.controls[item.caption] = control;
            }
        }
    }
}

void Runtime::watchHost(WindowHost* host, const QString& window) {
    connect(host, &WindowHost::closing, this, [this, window] { onHostClosed(window); });
    // Raised once the change is complete: QWidget::showMinimized, for one,
    // shows the window again after its state change event.
    connect(
        host, &WindowHost::stateChanged, this,
        [this, window] {
            if (IsLoaded(window)) {
                Dispatch(window, window, event::WindowSizeChanged);
            }
        },
        Qt::QueuedConnection);
}

// Writes made before the window was loaded, in their order; whether the
// window is to be shown after them.
bool Runtime::applyPendingWrites(const QString& window, bool visible) {
    bool show = visible;
    const auto pending = pending_.find(window);
    if (pending == pending_.end()) {
        return show;
    }
    const std::vector<PendingWrite> writes = std::move(pending->second);
    pending_.erase(pending);
    for (const PendingWrite& write : writes) {
        if (write.control == window && write.index == prop::Common::Visible) {
            show = write.value.toBool();
        }
        SetProperty(window, write.control, write.index, write.value);
    }
    return show;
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
        // The dialogs and page alerts of the window answer as cancelled; their
        // loops return before the window goes.
        NestedLoop::CloseWithin(w->host);
        retire(w->host);
    }
    emit windowUnloaded(window);
    if (loaded_.empty() && inMessageLoop_) {
        NestedLoop::CloseAll(); // with no window left, a box belongs to nobody
        if (!beforeLoopEnds_ && !NestedLoop::Running()) {
            closeBoxes();
            QCoreApplication::quit();
            return;
        }
        // Queued: the closing window is still in its close handling here.
        // A handler whose dialog was open returns first; the profile and the
        // windows it refers to go after it.
        NestedLoop::AfterLoops(this, [this] {
            if (!loaded_.empty()) {
                return; // a window came back meanwhile (another start asked for it)
            }
            closeBoxes();
            for (const QPointer<WindowHost>& host : std::exchange(retired_, {})) {
                delete host.data();
            }
            if (beforeLoopEnds_) {
                beforeLoopEnds_();
            }
            QCoreApplication::quit();
        });
    }
}

void Runtime::retire(WindowHost* host) {
    std::erase_if(retired_, [](const QPointer<WindowHost>& h) { return h.isNull(); });
    retired_.emplace_back(host);
    // Its controls and tray icon go with it, but only once no loop opened by
    // a handler runs: a dialog or page on that handler's stack may be a child
    // of the window.
    NestedLoop::AfterLoops(host, [host] { host->deleteLater(); });
}

void Runtime::closeBoxes() {
    for (const QPointer<QWidget>& box : std::exchange(boxes_, {})) {
        if (box != nullptr) {
            box->close(); // answers as closed with Esc
            delete box.data();
        }
    }
}

} // namespace melvaro
