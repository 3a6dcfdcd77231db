/*
 * Runs windows that are described as data: registered form definitions become live Qt widgets, and
 * code elsewhere reaches them by window and control name instead of by pointer. Forms are
 * registered first, then LoadWindow builds one through createWindow and stores it in loaded_, the
 * table that the property, menu and dialog calls look names up in. Signals from the controls flow
 * the other way through Dispatch, which finds a handler by window, control and event. Closing a
 * window leads to onHostClosed, which takes it out of loaded_ and ends the message loop after the
 * last one. Misuse, such as an unknown name, goes to Fatal, which ends the process.
 */
#include "Runtime.h"

#include "BrowserEngine.h"
#include "Controls.h"
#include "PropertyIndex.h"
#include "SkinControls.h"
#include "SkinEdit.h"
#include "SkinFrame.h"
#include "SkinMessageBox.h"
#include "SkinStyle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <cstdlib>

namespace melvaro {

// State of one live window. The widgets belong to the Qt parent tree under host, so the QPointers
// here own nothing and turn null when Qt deletes their object. The form pointer refers to the
// entry in forms_, which therefore has to stay in place while the window is loaded.
struct Runtime::Loaded {
    const FormDef* form = nullptr;
    QPointer<WindowHost> host;
    QPointer<skin::SkinFrame> frame;
    // Controls, menus and menu items share this one name space, so a later entry with the same
    // name replaces the earlier one for lookups. Menu items are entered under their caption.
    std::map<QString, QPointer<QObject>> controls;
    std::map<QString, ControlKind> kinds;
};

namespace {

// Shared by the calls that can't work without a live window, so the user sees the same text
// whichever of them fails.
const QString kNotLoaded = QStringLiteral("指定窗口尚未载入");

// Goes from the property interface back to the QObject side of the same control. It takes a
// dynamic_cast because PropertyTarget is reached as a separate base; the result is null if the
// object is not a QObject.
QObject* asObject(PropertyTarget* t) {
    return dynamic_cast<QObject*>(t);
}

// Used until SetFatalErrorHandler installs another handler. It ends the process itself and never
// returns to Fatal. std::exit does not unwind the stack, so destructors of local objects in the
// callers do not run.
void defaultFatal(const QString& message, std::optional<int> code) {
    QString text = QStringLiteral("运行时出错!\n");
    if (code.has_value()) {
        text += QStringLiteral("错误代码：%1\n").arg(*code);
    }
    text += QStringLiteral("错误信息：") + message;
    // A message box needs a QApplication and has to run on its thread. In a console program,
    // before the application object exists, or on a worker thread, the text goes to the log
    // instead.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("运行时出错!"), text);
        // Plain text keeps Qt from interpreting markup that happens to occur in the message.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    } else {
        // The text is passed as an argument and not as the format, so a percent sign in it is
        // printed as it stands.
        qCritical("%s", qUtf8Printable(text));
    }
    std::exit(EXIT_FAILURE);
}

// "description|pattern|description|pattern|" as (description, pattern) pairs.
std::vector<std::pair<QString, QString>> parseFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    std::vector<std::pair<QString, QString>> pairs;
    // Stepping by two while i + 1 is in range ignores the empty part after a closing bar, and also
    // a last description without a pattern. "Text|*.txt|" splits into three parts: i = 0 gives the
    // pair (Text, *.txt), and i = 2 stops the loop because 3 < 3 is false. An empty filter splits
    // into one empty part and gives no pairs.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A pair is dropped only if both halves are empty; one with just a description or just a
        // pattern is kept.
        if (!parts[i].isEmpty() || !parts[i + 1].isEmpty()) {
            pairs.emplace_back(parts[i], parts[i + 1]);
        }
    }
    return pairs;
}

} // namespace

Runtime::Runtime(QObject* parent) : QObject(parent), fatalHandler_(defaultFatal) {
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
        // The QPointer is null if the event loop has already carried out the deferred deletion,
        // and deleting null does nothing, so no host is deleted twice.
        delete host.data();
    }
}

// Registering a form under a name that is already taken replaces the earlier definition.
void Runtime::RegisterForm(FormDef form) {
    const QString name = form.name;
    forms_[name] = std::move(form);
}

void Runtime::RegisterHandlers(std::span<const EventBinding> bindings) {
    for (const EventBinding& b : bindings) {
        RegisterHandler(b);
    }
}

// The triple of window, control and event is the key, and a second registration for it replaces
// the first. Handlers are looked up when an event happens, so they may be added after a window is
// loaded, except for WindowCreated, which is dispatched during loading. For events of the window
// itself the control name equals the window name.
void Runtime::RegisterHandler(EventBinding binding) {
    handlers_[{binding.window, binding.control, binding.event}] = std::move(binding.handler);
}

// The pointer is handed to each BrowserControl when its window is built, so it has to be set
// before such a window is loaded. The runtime does not delete the engine, which must outlive the
// windows.
void Runtime::SetBrowserEngine(BrowserEngine* engine) {
    browserEngine_ = engine;
}
void Runtime::SetFatalErrorHandler(FatalErrorHandler handler) {
    fatalHandler_ = std::move(handler);
}
// A runner set here takes the place of the file dialog in OpenCommonDialog; an empty function
// brings the dialog back.
void Runtime::SetDialogRunner(DialogRunner runner) {
    dialogRunner_ = std::move(runner);
}

// Callers count on this not returning: formOf would go on to dereference the end iterator, and
// GetProperty has no return statement after its last call.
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

// Gives null for a window that is not loaded. The pointer stays valid until onHostClosed removes
// the entry, so look it up again after anything that can run handlers or an event loop.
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
    // The window's own name stands for the window itself, a convention that SetProperty,
    // GetProperty and GetNativeHandle follow too.
    if (control == window) {
        return w->host.data();
    }
    const auto it = w->controls.find(control);
    return it == w->controls.end() ? nullptr : it->second.data();
}

// ------------------------------------------------------------------ loading

void Runtime::LoadStartWindow(const QString& window) {
    // Checked before LoadWindow so that a missing start form is reported as a failed start and not
    // with the general text from formOf.
    if (forms_.find(window) == forms_.end()) {
        Fatal(QStringLiteral("载入启动窗口失败"));
    }
    LoadWindow(window);
    // The window can be gone again by now if its creation handler had it closed.
    if (!IsLoaded(window)) {
        Fatal(QStringLiteral("载入启动窗口失败"));
    }
}

int Runtime::RunMessageLoop() {
    // The loop is ended by onHostClosed when the last window goes. With no window loaded that
    // would not happen, so the loop is not entered.
    if (loaded_.empty()) {
        return 0;
    }
    // Hidden windows keep the program running; the loop ends with the last
    // loaded window, not with the last visible one.
    QApplication::setQuitOnLastWindowClosed(false);
    // Tells onHostClosed that quitting makes sense. Windows closed before the loop starts just
    // leave loaded_, and the check above then returns 0 if none remain.
    inMessageLoop_ = true;
    const int code = QApplication::exec();
    inMessageLoop_ = false;
    return code;
}

// Loading a window that already exists brings it to the front; it is not rebuilt and its
// WindowCreated handler does not run again.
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

// Works in a fixed order: build the widgets, enter the window in loaded_, replay the writes that
// were waiting for it, run the creation handler, then show it. The later steps look the window up
// by name, so they can't be moved ahead of the entry in loaded_.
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
        // Qt::Tool windows normally get no taskbar button of their own.
        flags |= Qt::Tool;
    }
    if (form.topMost) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    host->setWindowFlags(flags);
    // The fixed size sets minimum and maximum to the same value, which is why PlaceWindow has to
    // set it anew to resize the window.
    host->setFixedSize(form.size);
    host->setWindowTitle(form.caption);
    host->setFont(skin::uiFont(9));

    // Filled as Group controls are built, so a group has to come before its members in
    // form.controls.
    std::map<QString, QWidget*> containers;
    std::map<QWidget*, QButtonGroup*> radioGroups;
    for (const ControlDef& def : form.controls) {
        QWidget* parent = host;
        if (!def.container.isEmpty()) {
            const auto it = containers.find(def.container);
            if (it == containers.end()) {
                // The half-built host is not in loaded_ yet, where the destructor would find it,
                // so it is deleted here.
                delete host;
                Fatal(QStringLiteral("容器不存在：") + def.container);
            }
            parent = it->second;
        } else if (w->frame != nullptr && def.kind != ControlKind::Frame) {
            // Controls without a container become children of the skin frame once there is one.
            // Those listed ahead of the frame stay direct children of the host, so the order in
            // the form decides the parent.
            parent = w->frame;
        }
        QObject* object = nullptr;
        QWidget* widget = nullptr;
        switch (def.kind) {
        case ControlKind::Frame: {
            auto* frame = new skin::SkinFrame(def.caption, def.picture, host);
            frame->setMinimizable(form.minimizable);
            if (def.titleIcon != nullptr) {
                frame->setTitleIcon(*def.titleIcon);
            }
            frame->setGeometry(0, 0, form.size.width(), form.size.height());
            connect(frame, &skin::SkinFrame::minimizeRequested, host, &QWidget::showMinimized);
            connect(frame, &skin::SkinFrame::closeRequested, host, &QWidget::close);
            const QString name = form.name;
            // The lambdas carry the window's name and not a pointer. If the window is unloaded
            // before the timer fires, materializeBrowsers finds no entry and does nothing.
            connect(frame, &skin::SkinFrame::firstPainted, this, [this, name] {
                emit windowFirstPainted(name);
                // The web engine starts after the first frame is on screen.
                QTimer::singleShot(0, this, [this, name] { materializeBrowsers(name); });
            });
            w->frame = frame;
            widget = frame;
            break;
        }
        case ControlKind::NavButton:
        case ControlKind::Button: {
            auto* button = new skin::SkinButton(def.caption, def.picture, parent);
            connect(
                button, &QAbstractButton::clicked, this,
                [this, win = form.name, name = def.name] { Dispatch(win, name, event::Click); });
            widget = button;
            break;
        }
        case ControlKind::Label:
            widget = new skin::SkinLabel(def.caption, parent);
            break;
        case ControlKind::Radio:
        case ControlKind::Check: {
            auto* toggle =
                new skin::SkinToggle(def.caption, def.kind == ControlKind::Radio, parent);
            // Qt does not emit clicked for setChecked, so neither this nor a later change from
            // code triggers the Click handler; only a user's click or a call to click() does.
            toggle->setChecked((def.initial & init::Checked) != 0);
            if (def.kind == ControlKind::Radio) {
                // The radios of one container form one group, and only those:
                // Qt's auto-exclusive buttons would also take in nested ones.
                QButtonGroup*& group = radioGroups[parent];
                if (group == nullptr) {
                    group = new QButtonGroup(parent);
                    group->setExclusive(true);
                }
                group->addButton(toggle);
            }
            connect(
                toggle, &QAbstractButton::clicked, this,
                [this, win = form.name, name = def.name] { Dispatch(win, name, event::Click); });
            widget = toggle;
            break;
        }
        case ControlKind::Edit: {
            auto* edit =
                new skin::SkinEdit(def.caption, (def.initial & init::MultiLine) != 0, parent);
            // The hook passes on the result of Dispatch, so the edit control learns what the
            // handler decided, or gets an empty result if no handler is registered for the key
            // event.
            edit->setKeyHook(
                [this, win = form.name, name = def.name](int key, int down, bool repeat) {
                    return Dispatch(win, name, event::Key, EventArgs{key, down, repeat, {}});
                });
            widget = edit;
            break;
        }
        case ControlKind::Group: {
            auto* group = new skin::SkinGroup(def.caption, def.picture, parent);
            containers[def.name] = group;
            widget = group;
            break;
        }
        case ControlKind::Browser: {
            auto* browser = new BrowserControl(browserEngine_, parent);
            if (!def.caption.isEmpty()) {
                // The caption serves as the start address. It is handed over now, while the page
                // itself waits for materializeBrowsers.
                browser->navigate(QUrl(def.caption));
            }
            widget = browser;
            break;
        }
        case ControlKind::Tray: {
            // A tray icon is not a widget, so it sets object instead of widget and skips the
            // shared geometry, enabling and hiding step below. That is why the Hidden flag is
            // tested here.
            auto* tray = new TrayControl(def.caption, def.picture, host);
            connect(tray, &QSystemTrayIcon::activated, this,
                    [this, win = form.name, name = def.name](QSystemTrayIcon::ActivationReason r) {
                        if (r == QSystemTrayIcon::Trigger) {
                            Dispatch(win, name, event::Click);
                        } else if (r == QSystemTrayIcon::DoubleClick) {
                            Dispatch(win, name, event::DoubleClick);
                        } else if (r == QSystemTrayIcon::Context) {
                            Dispatch(win, name, event::RightClick);
                        }
                    });
            if ((def.initial & init::Hidden) == 0) {
                tray->show();
            }
            object = tray;
            break;
        }
        case ControlKind::Dialog:
            object = new DialogControl(def.extra, host);
            break;
        }
        if (widget != nullptr) {
            // The frame already fills the whole window, so the place and size of its definition
            // are not applied.
            if (def.kind != ControlKind::Frame) {
                widget->setGeometry(QRect(def.place, def.size));
            }
            widget->setEnabled((def.initial & init::Disabled) == 0);
            // Children that are not hidden explicitly appear together with their parent, so there
            // is no need to show the others.
            if ((def.initial & init::Hidden) != 0) {
                widget->hide();
            }
            object = widget;
        }
        object->setObjectName(def.name);
        w->controls[def.name] = object;
        w->kinds[def.name] = def.kind;
    }
    for (const MenuDef& menuDef : form.menus) {
        auto* menu = new MenuControl(menuDef.name, host);
        w->controls[menuDef.name] = menu;
        for (const MenuItemDef& item : menuDef.items) {
            auto* control = new MenuItemControl(item, menu);
            menu->items.push_back(control);
            // A dash marks a separator. It can occur several times in a menu and is never chosen,
            // so it gets no name entry, though it stays in items to keep its position.
            if (item.caption != QStringLiteral("-")) {
                w->controls[item.caption] = control;
            }
        }
    }

    // Centres on the primary screen, whose left and top need not be 0. For a screen starting at 0
    // and 1920 wide, a form 700 wide gets x = (1920 - 700) / 2 = 610.
    if (form.centred) {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        host->move(screen.left() + (screen.width() - form.size.width()) / 2,
                   screen.top() + (screen.height() - form.size.height()) / 2);
    }

    const QString name = form.name;
    connect(host, &WindowHost::closing, this, [this, name] { onHostClosed(name); });
    connect(host, &WindowHost::stateChanged, this,
            [this, name] { Dispatch(name, name, event::WindowSizeChanged); });
    // From here on w is empty and the window has to be reached through loaded(name).
    loaded_[name] = std::move(w);

    // A window is shown unless a waiting write says otherwise. The last such Visible write wins:
    // false followed by true shows it.
    bool show = true;
    const auto pending = pending_.find(name);
    if (pending != pending_.end()) {
        const std::vector<PendingWrite> writes = std::move(pending->second);
        // Taking the writes out of pending_ applies them to this load alone; after an unload, the
        // same window starts from its form again.
        pending_.erase(pending);
        for (const PendingWrite& write : writes) {
            if (write.control == name && write.index == prop::Common::Visible) {
                show = write.value.toBool();
            }
            SetProperty(name, write.control, write.index, write.value);
        }
    }
    Dispatch(name, name, event::WindowCreated);
    // UnloadWindow only queues the close, but a handler that opens a modal box runs a nested event
    // loop, and the queued close can be carried out there. The lookup must come before
    // loaded(name) is dereferenced below.
    if (!IsLoaded(name)) {
        return; // the creation handler unloaded it
    }
    if (show) {
        host->show();
    }
    // Without a skin frame there is no firstPainted signal to start the browsers, so a zero timer
    // does it once control is back in the event loop.
    if (loaded(name)->frame == nullptr) {
        QTimer::singleShot(0, this, [this, name] { materializeBrowsers(name); });
    }
    emit windowLoaded(name);
}

// Reached from a timer in both cases, so the window may have been unloaded in the meantime.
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
            // The name is looked up when the queued call runs, not when it is made. After two
            // requests in a row the second finds no window and does nothing.
            if (Loaded* w = loaded(window)) {
                w->host->close();
            }
        },
        Qt::QueuedConnection);
}

// Runs from the host's closing signal, whether the user, the frame's close button or UnloadWindow
// started it.
void Runtime::onHostClosed(const QString& window) {
    const auto it = loaded_.find(window);
    if (it == loaded_.end()) {
        return;
    }
    std::unique_ptr<Loaded> w = std::move(it->second);
    // The entry goes before windowUnloaded is emitted, so slots see the window as unloaded and may
    // load it afresh under the same name.
    loaded_.erase(it);
    if (w->host != nullptr) {
        w->host->hide();
        // The host is still emitting the signal that led here, so deleting it at once would pull
        // the object out from under its own call.
        w->host->deleteLater(); // its controls and tray icon go with it
        // Drops hosts that Qt has deleted since, which keeps the list from growing with each
        // closed window. What is left when the runtime is destroyed is deleted there.
        std::erase_if(retired_, [](const QPointer<WindowHost>& h) { return h.isNull(); });
        retired_.emplace_back(w->host);
    }
    emit windowUnloaded(window);
    // Tested after the signal, so a slot that loads another window keeps the program running.
    if (loaded_.empty() && inMessageLoop_) {
        QCoreApplication::quit();
    }
}

// --------------------------------------------------------------- properties

PropertyTarget* Runtime::targetOf(Loaded& w, const QString& control) {
    // Finds the property interface of a control or ends the process. An entry whose object has
    // been deleted counts as missing, just like an unknown name.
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

// Writes to a window that isn't loaded are held back if the index is in the common range and are
// replayed in order by createWindow. Names are not checked at that point, so a misspelt control is
// reported only when the window loads. Other indices are fatal at once.
void Runtime::SetProperty(const QString& window, const QString& control, int index,
                          const QVariant& value) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        if (index >= 0 && index <= prop::Common::LastCommon) {
            pending_[window].push_back({control, index, value});
            return;
        }
        Fatal(kNotLoaded);
    }
    if (control == window) {
        writeWindowProperty(*w, index, value);
    } else {
        PropertyTarget* target = targetOf(*w, control);
        auto* widget = qobject_cast<QWidget*>(asObject(target));
        // The control gets the first say and can give a common index its own meaning. The general
        // widget code handles what it declines, and a target that is no widget, such as a tray
        // icon, has no such fallback.
        if (!target->writeProperty(index, value) &&
            (widget == nullptr || !writeCommon(widget, index, value))) {
            Fatal(QStringLiteral("属性不存在：%1 %2").arg(control).arg(index));
        }
    }
    // Emitted after the value is applied, so for a held-back write the signal comes during the
    // load and not when the write was requested.
    emit propertyWritten(window, control, index, value);
}

// Asks in the same order as SetProperty, the control first and the common properties second.
// Writes still waiting in pending_ are not consulted: reading from a window that isn't loaded is
// fatal.
QVariant Runtime::GetProperty(const QString& window, const QString& control, int index) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kNotLoaded);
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
    // The four geometry cases change one value of this copy and leave the switch to reach
    // setGeometry; the others return directly. Moving keeps the size and resizing keeps the top
    // left corner: from (10, 20) with 100 x 30, Left = 50 gives (50, 20) with 100 x 30.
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
        // False means that the index is unknown here; the callers turn it into a fatal error.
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
        // A child is asked whether it would be visible if its parent were. Plain isVisible would
        // report false for each control of a hidden window, whatever had been written to it.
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

// The window's own properties come first and the common ones serve as fallback, so the host
// supports position, size, visibility and the rest like any other widget.
void Runtime::writeWindowProperty(Loaded& w, int index, const QVariant& value) {
    WindowHost* host = w.host;
    switch (index) {
    case prop::Window::Caption:
        host->setWindowTitle(value.toString());
        return;
    case prop::Window::Icon:
        host->setWindowIcon(QIcon(skin::pixmapFrom(value.value<ByteSet>())));
        return;
    case prop::Window::State:
        switch (value.toInt()) {
        case prop::WindowState::Normal:
            // Ignored while the window is hidden.
            if (host->isVisible()) {
                host->showNormal();
                host->raise();
                host->activateWindow();
            }
            return;
        case prop::WindowState::Minimized:
            host->showMinimized();
            return;
        default:
            return; // the windows here cannot be maximized
        }
    case prop::Window::TopMost: {
        const bool on = value.toBool();
        // Changing a window flag makes Qt hide the window, so visibility and position are read
        // beforehand and restored afterwards.
        const bool visible = host->isVisible();
        const QPoint pos = host->pos();
        host->setWindowFlag(Qt::WindowStaysOnTopHint, on);
        host->move(pos);
        if (visible) {
            host->show();
        }
        if (!on) {
            // Showing the window again can put it above windows that are meant to stay on top, so
            // those are raised once more.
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

// The argument is compared with the keys of loaded_, so the host's object name has to equal the
// form's name.
void Runtime::applyTopMostToOthers(const QString& except) {
    for (auto& [name, w] : loaded_) {
        if (name != except && w->host->isVisible() &&
            (w->host->windowFlags() & Qt::WindowStaysOnTopHint)) {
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
        // Minimized is tested first because Qt can keep the maximized state set as well while a
        // window is minimized.
        if (host->isMinimized()) {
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

// Returns 0 for an unknown control or one that is no widget, but a window that isn't loaded is
// fatal. Asking for winId makes Qt create a native window for a widget that had none.
WId Runtime::GetNativeHandle(const QString& window, const QString& control) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kNotLoaded);
    }
    if (control == window) {
        return w->host->winId();
    }
    auto* widget = qobject_cast<QWidget*>(Control(window, control));
    return widget != nullptr ? widget->winId() : 0;
}

// Each value left out keeps its present setting. With a window at (100, 100) and only left = 50
// given, wanted is (50, 100) in the old size, so it is moved and not resized.
void Runtime::PlaceWindow(const QString& window, std::optional<int> left, std::optional<int> top,
                          std::optional<int> width, std::optional<int> height) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kNotLoaded);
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

// Builds a fresh QMenu from the item controls on each call, so changes to their hidden and
// disabled flags take effect the next time it opens. It blocks until the user chooses or dismisses
// the menu.
void Runtime::PopupMenu(const QString& window, const QString& menuName) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kNotLoaded);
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
        // Links the action back to its item, whose object name is the control name that the Click
        // event is dispatched under.
        actions[action] = item->objectName();
    }
    w->host->raise();
    w->host->activateWindow();
    const QPoint cursor = QCursor::pos();
    const QSize size = menu.sizeHint();
    // Places the menu's right edge 5 pixels left of the cursor and its top 5 pixels above it. With
    // the cursor at (1000, 800) and a width of 120 the corner is at (875, 795).
    QAction* chosen = menu.exec(QPoint(cursor.x() - 5 - size.width(), cursor.y() - 5));
    if (chosen != nullptr && actions.count(chosen) != 0) {
        Dispatch(window, actions[chosen], event::Click);
    }
}

namespace {

struct BoxChoice {
    const char16_t* caption;
    QMessageBox::ButtonRole role;
    int answer;
};

// The order of the entries is the order in which the buttons are added; their final arrangement is
// up to Qt and depends on the roles. A value without a case gets a single OK button.
std::vector<BoxChoice> boxChoices(int buttons) {
    switch (buttons) {
    case box::OkCancel:
        return {{u"确定", QMessageBox::AcceptRole, box::AnswerOk},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    case box::AbortRetryIgnore:
        return {{u"中止", QMessageBox::RejectRole, box::AnswerAbort},
                {u"重试", QMessageBox::AcceptRole, box::AnswerRetry},
                {u"忽略", QMessageBox::AcceptRole, box::AnswerIgnore}};
    case box::YesNoCancel:
        return {{u"是", QMessageBox::YesRole, box::AnswerYes},
                {u"否", QMessageBox::NoRole, box::AnswerNo},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    case box::YesNo:
        return {{u"是", QMessageBox::YesRole, box::AnswerYes},
                {u"否", QMessageBox::NoRole, box::AnswerNo}};
    case box::RetryCancel:
        return {{u"重试", QMessageBox::AcceptRole, box::AnswerRetry},
                {u"取消", QMessageBox::RejectRole, box::AnswerCancel}};
    default:
        return {{u"确定", QMessageBox::AcceptRole, box::AnswerOk}};
    }
}

// A message box with the program's Chinese button captions; the property
// "melvaroAnswer" of each button holds its answer code.
void setUpBox(QMessageBox& msg, const QString& text, int buttons, const QString& title) {
    msg.setWindowTitle(title.isEmpty() ? QStringLiteral("信息：") : title);
    msg.setText(text);
    msg.setTextFormat(Qt::PlainText);
    for (const BoxChoice& c : boxChoices(buttons)) {
        QPushButton* b = msg.addButton(QString::fromUtf16(c.caption), c.role);
        // Buttons added by caption have no standard code that exec could return, so the answer
        // travels with the button itself.
        b->setProperty("melvaroAnswer", c.answer);
    }
}

int answerOf(const QMessageBox& msg, int buttons) {
    if (const QAbstractButton* clicked = msg.clickedButton()) {
        return clicked->property("melvaroAnswer").toInt();
    }
    // Closed with Esc or the title bar's close button.
    if (buttons == box::Ok) {
        return box::AnswerOk;
    }
    // A Yes/No box has no cancel answer, so closing it counts as No. The remaining sets report
    // Cancel.
    return buttons == box::YesNo ? box::AnswerNo : box::AnswerCancel;
}

} // namespace

// Blocks in a nested event loop. Timers, queued unloads and other handlers go on running
// meanwhile, so a window looked up before the call may be gone after it.
int Runtime::ShowMessageBox(const QString& text, int buttons, const QString& title) {
    QMessageBox msg;
    setUpBox(msg, text, buttons, title);
    msg.setWindowModality(Qt::ApplicationModal);
    msg.exec();
    return answerOf(msg, buttons);
}

// Returns at once and reports the answer through done, which may be empty. The box deletes itself
// after closing.
void Runtime::ShowMessageBoxAsync(const QString& text, int buttons, const QString& title,
                                  std::function<void(int answer)> done) {
    auto* msg = new QMessageBox;
    setUpBox(*msg, text, buttons, title);
    msg->setWindowModality(Qt::NonModal);
    msg->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal arrives before the deferred deletion, so msg can still be read here.
    // With the runtime as context the connection ends with it, and done is not called after that.
    connect(msg, &QMessageBox::finished, this, [msg, buttons, done = std::move(done)] {
        if (done) {
            done(answerOf(*msg, buttons));
        }
    });
    msg->show();
}

void Runtime::ShowSkinnedMessageBox(const QString& text, int /*buttons*/, const QString& title,
                                    const ByteSet& icon) {
    skin::SkinMessageBox box(text, title, icon);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// Returns true after storing the chosen path in the control's fileName. On cancel it returns false
// and leaves the earlier name untouched, and that name is preselected next time.
bool Runtime::OpenCommonDialog(const QString& window, const QString& dialog) {
    Loaded* w = loaded(window);
    if (w == nullptr) {
        Fatal(kNotLoaded);
    }
    auto* control = qobject_cast<DialogControl*>(Control(window, dialog));
    if (control == nullptr) {
        Fatal(QStringLiteral("控件不存在：") + dialog);
    }
    DialogRequest request{window, dialog, control->fileName, {}, {}};
    for (const auto& [description, pattern] : parseFilter(control->filter)) {
        QString patterns = pattern;
        // Qt separates patterns with spaces and expects them in brackets after the description:
        // "Images" with "*.png;*.jpg" becomes "Images (*.png *.jpg)".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        request.nameFilters << description + QStringLiteral(" (") + patterns + QStringLiteral(")");
        request.descriptions << description;
    }
    std::optional<QString> chosen;
    if (dialogRunner_) {
        chosen = dialogRunner_(request);
    } else {
        QFileDialog fileDialog(w->host);
        fileDialog.setObjectName(dialog);
        fileDialog.setAcceptMode(QFileDialog::AcceptOpen);
        fileDialog.setFileMode(QFileDialog::ExistingFile);
        // Shows just the description in the filter list, without the patterns in brackets.
        fileDialog.setOption(QFileDialog::HideNameFilterDetails);
        fileDialog.setOption(QFileDialog::DontUseNativeDialog);
        fileDialog.setNameFilters(request.nameFilters);
        if (!request.nameFilters.isEmpty()) {
            fileDialog.selectNameFilter(request.nameFilters.first());
        }
        if (!request.fileName.isEmpty()) {
            fileDialog.selectFile(request.fileName);
        }
        if (fileDialog.exec() == QDialog::Accepted && !fileDialog.selectedFiles().isEmpty()) {
            chosen = fileDialog.selectedFiles().constFirst();
        }
    }
    if (!chosen.has_value()) {
        return false;
    }
    control->fileName = *chosen;
    return true;
}

void Runtime::OpenUrl(const QString& url) {
    QDesktopServices::openUrl(QUrl(url));
}

} // namespace melvaro
