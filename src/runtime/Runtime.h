#pragma once

#include "runtime/FormTable.h"
#include "shared/ByteSet.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

Q_DECLARE_METATYPE(melvaro::ByteSet)

namespace melvaro::browser {
class BrowserEngine;
}

namespace melvaro {

class Runtime;
class WindowHost;
class PropertyTarget;

struct EventArgs {
    int key = 0;             // key event: the key code (13 is Enter)
    int down = 0;            // key event: 1 when the key goes down, 0 when it comes up
    bool autoRepeat = false; // key event: a repeat of a held key
    QPoint position;
};

// A handler's return value only matters for the edit box key event: true or
// no value lets the box handle the key, false drops the key transition.
using EventResult = std::optional<bool>;
using Handler = std::function<EventResult(Runtime&, const EventArgs&)>;

struct EventBinding {
    QString window;
    QString control; // the window's own name for window events
    int event;
    Handler handler;
};

// What a file dialog is asked to show, and the seam tests use to answer it.
struct DialogRequest {
    QString window;
    QString dialog;
    QString fileName;         // shown in the file-name box when it opens
    QStringList nameFilters;  // "description (patterns)", first one selected
    QStringList descriptions; // the descriptions alone, as the filter gives them
};
using DialogRunner = std::function<std::optional<QString>(const DialogRequest&)>;

// Raised by the default fatal-error handler's replacement in tests.
using FatalErrorHandler = std::function<void(const QString& message, std::optional<int> code)>;

// The fatal error of a write or command aimed at a window that is not loaded.
inline const QString kWindowNotLoaded = QStringLiteral("指定窗口尚未载入");

// The runtime's error box ("运行时出错!"), then the end of the process.
[[noreturn]] void DefaultFatalError(const QString& message, std::optional<int> code);

// Message box button sets and answers (the Windows codes).
namespace box {
inline constexpr int Ok = 0;
inline constexpr int OkCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;

inline constexpr int AnswerOk = 0;
inline constexpr int AnswerCancel = 1;
inline constexpr int AnswerAbort = 2;
inline constexpr int AnswerRetry = 3;
inline constexpr int AnswerIgnore = 4;
inline constexpr int AnswerYes = 5;
inline constexpr int AnswerNo = 6;
} // namespace box

// The window and control runtime: windows made from form tables, properties
// by index, one handler per (window, control, event), and the loop that runs
// until no loaded window remains. Lives on the GUI thread; only UnloadWindow
// may be called from another thread.
class Runtime : public QObject {
    Q_OBJECT
public:
    explicit Runtime(QObject* parent = nullptr);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    void RegisterForm(FormDef form);
    void RegisterHandlers(std::span<const EventBinding> bindings);
    void RegisterHandler(EventBinding binding);
    // The browser controls' views come from this engine (a shared profile).
    void SetBrowserEngine(browser::BrowserEngine* engine);
    browser::BrowserEngine* browserEngine() const { return browserEngine_; }

    void LoadStartWindow(const QString& window);
    // Runs the event loop until no loaded window remains; returns the exit code.
    int RunMessageLoop();
    void LoadWindow(const QString& window);
    void UnloadWindow(const QString& window); // posted; thread-safe
    bool IsLoaded(const QString& window) const;

    void SetProperty(const QString& window, const QString& control, int index,
                     const QVariant& value);
    QVariant GetProperty(const QString& window, const QString& control, int index);
    WId GetNativeHandle(const QString& window, const QString& control);
    void PlaceWindow(const QString& window, std::optional<int> left, std::optional<int> top,
                     std::optional<int> width = std::nullopt,
                     std::optional<int> height = std::nullopt);
    // At the pointer, or at `at` (a screen place that stands for it).
    void PopupMenu(const QString& window, const QString& menu, std::optional<QPoint> at = {});
    int ShowMessageBox(const QString& text, int buttons = box::Ok, const QString& title = {});
    // A box that does not block: the window stays usable while it is open,
    // and done gets the answer when it closes. Returns the box, which
    // deletes itself once closed. GUI thread only.
    QWidget* ShowMessageBoxAsync(const QString& text, int buttons, const QString& title,
                                 std::function<void(int answer)> done);
    void ShowSkinnedMessageBox(const QString& text, int buttons, const QString& title,
                               const ByteSet& icon);
    bool OpenCommonDialog(const QString& window, const QString& dialog);
    // False when the desktop did not take the address.
    bool OpenUrl(const QString& url);

    [[noreturn]] void Fatal(const QString& message, std::optional<int> code = std::nullopt);

    EventResult Dispatch(const QString& window, const QString& control, int event,
                         const EventArgs& args = {});

    // Seams and lookups for tests and for the start-up code.
    void SetFatalErrorHandler(FatalErrorHandler handler);
    // Runs once the last window and its browser pages have gone, while the
    // message loop still runs, just before it ends.
    void SetBeforeLoopEnds(std::function<void()> hook) { beforeLoopEnds_ = std::move(hook); }
    void SetDialogRunner(DialogRunner runner);
    QWidget* Window(const QString& window) const;
    // The window whose handler runs now (the innermost one), or null: what a
    // dialog the handler opens belongs to.
    QWidget* HandlerWindow() const;
    QObject* Control(const QString& window, const QString& control) const;
    std::vector<QString> LoadedWindows() const;

signals:
    void windowLoaded(const QString& window);
    void windowUnloaded(const QString& window);
    // Every property write that took effect, in order (tests watch the order).
    void propertyWritten(const QString& window, const QString& control, int index,
                         const QVariant& value);
    // The window's frame has painted for the first time.
    void windowFirstPainted(const QString& window);

private:
    struct Loaded;
    struct PendingWrite {
        QString control;
        int index;
        QVariant value;
    };

    const FormDef& formOf(const QString& window);
    Loaded* loaded(const QString& window) const;
    // Makes the window, its controls and menus, then applies the writes
    // made before it was loaded and tells the form's creation handler.
    void createWindow(const FormDef& form);
    void buildControls(Loaded& w);
    static void buildMenus(Loaded& w);
    void watchHost(WindowHost* host, const QString& window);
    bool applyPendingWrites(const QString& window, bool visible);
    void onHostClosed(const QString& window);
    void retire(WindowHost* host);
    void closeBoxes();
    void writeWindowProperty(Loaded& w, int index, const QVariant& value);
    QVariant readWindowProperty(Loaded& w, int index);
    bool writeCommon(QWidget* widget, int index, const QVariant& value);
    std::optional<QVariant> readCommon(QWidget* widget, int index) const;
    PropertyTarget* targetOf(Loaded& w, const QString& control);
    void materializeBrowsers(const QString& window);
    void applyTopMostToOthers(const QString& except);

    std::map<QString, FormDef> forms_;
    std::map<QString, std::unique_ptr<Loaded>> loaded_;
    std::vector<QPointer<WindowHost>> retired_;
    std::vector<QPointer<QWidget>> boxes_; // open boxes that do not block
    std::vector<QString> dispatching_;     // windows of the handlers running, innermost last
    std::function<void()> beforeLoopEnds_;
    std::map<QString, std::vector<PendingWrite>> pending_;
    std::map<std::tuple<QString, QString, int>, Handler> handlers_;
    FatalErrorHandler fatalHandler_;
    DialogRunner dialogRunner_;
    browser::BrowserEngine* browserEngine_ = nullptr;
    bool inMessageLoop_ = false;
};

} // namespace melvaro
