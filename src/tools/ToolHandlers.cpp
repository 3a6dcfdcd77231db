#include "tools/ToolHandlers.h"

#include "resources/Payloads.h"
#include "resources/Resources.h"
#include "runtime/PropertyIndex.h"
#include "shared/Files.h"
#include "shared/NestedLoop.h"
#include "shared/OutputFolders.h"
#include "shell/MainForm.h"
#include "tools/CaptureModuleLoader.h"
#include "tools/ToolFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QStandardPaths>
#include <memory>

namespace melvaro::tools {

// The extern declaration in the included header gives this constant external linkage; a const at
// namespace scope would otherwise be private to this file.
const QString kCaptureNote = QStringLiteral(
    "程序截图(1与2)是调用盒子自带的截图程序，运行程序截图功能后会在盒子目录下生成一个SnapShot."
    "exe(SnapShot2.exe)文件，之后不用了可以删除掉SnapShot.exe(SnapShot2.exe)文件，但是下次使用"
    "程序截图功能的话，依旧会生成SnapShot.exe(SnapShot2.exe)文件。\r\n模块截图是调用截图脚本，C盘"
    "目录会生成一个CameraDll.dll文件，若当前系统中没有挂载C盘的话，请不要使用模块截图功能，以免出"
    "现错误而导致盒子异常退出。");

namespace {

// Everyone may read and run a tool, and only its owner may rewrite it. The module gets 0644
// because loading a library needs read permission, not the execute bit.
constexpr mode_t kExecutableMode = 0755;
constexpr mode_t kModuleMode = 0644;

struct Environment {
    ToolsEnvironment values;
    // Worked out on each call and not stored, so a click uses the folder that is right at that
    // moment.
    QString toolDirectory() const {
        return ChooseToolFolder(values.programDirectory, values.cacheDirectory);
    }
};

// The capture module once loaded, kept for the rest of the run.
struct CaptureModuleState {
    // Null until a load succeeds. A failed load leaves it null, so the next click writes and loads
    // again.
    CaptureEntry entry = nullptr;
    bool running = false;
};

// For the text of message boxes only; the file and process calls get the path with Qt's forward
// slashes.
QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Writes the tool beside the program and starts it. The file stays while the
// tool runs and after it ends; it goes at once only when the tool did not
// start or has already ended.
void startExecutableTool(Runtime& runtime, const QString& directory, const QString& fileName,
                         const ByteSet& payload) {
    const QString path = directory + QLatin1Char('/') + fileName;
    // The check and the write share one Outcome: a refused path is never written to, and the box
    // shows the reason of whichever step stopped.
    Outcome written = CheckReplaceable(path);
    if (written.ok) {
        written = WriteFileAtomically(path, payload, kExecutableMode);
    }
    if (!written.ok) {
        runtime.ShowMessageBox(
            QStringLiteral("无法写出工具程序\n%1\n\n%2").arg(nativePath(path), written.reason),
            box::Ok, fileName);
        return;
    }
    // The tool's own folder is its working directory, so relative paths it uses resolve beside it.
    const StartOutcome start = StartDetached(path, directory);
    // The order matters: the pid counts only after a successful start. A tool that started and has
    // already ended loses its file here but brings up no box.
    if (!start.started || HasEnded(start.pid)) {
        QFile::remove(path);
    }
    if (!start.started) {
        runtime.ShowMessageBox(
            QStringLiteral("无法启动工具程序\n%1\n\n%2").arg(nativePath(path), start.reason),
            box::Ok, fileName);
    }
}

// The first click writes and loads the module; later clicks only call it, so
// a loaded module's file is never rewritten.
CaptureEntry loadCaptureModule(Runtime& runtime, const QString& directory, const ByteSet& payload) {
    const QString path = directory + QLatin1Char('/') + kCaptureModuleFileName;
    Outcome written = CheckReplaceable(path);
    if (written.ok) {
        written = WriteFileAtomically(path, payload, kModuleMode);
    }
    if (!written.ok) {
        runtime.ShowMessageBox(QStringLiteral("截图模块无法写出，模块截图不可用。\n%1\n\n%2")
                                   .arg(nativePath(path), written.reason),
                               box::Ok, kCaptureModuleBoxTitle);
        return nullptr;
    }
    // A null entry is the one sign of failure; the reason then goes into the box and the null goes
    // back to the caller.
    const LoadOutcome loaded = LoadVerifiedModule(path, payload, kCaptureEntryName);
    if (loaded.entry == nullptr) {
        runtime.ShowMessageBox(QStringLiteral("截图模块无法载入，模块截图不可用。\n%1\n\n%2")
                                   .arg(nativePath(path), loaded.reason),
                               box::Ok, kCaptureModuleBoxTitle);
    }
    return loaded.entry;
}

// The capture module's loop ends when its area selector is cancelled, as
// with Esc; the module names the selector for this.
void cancelAreaSelection() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("melvaroAreaSelector")) {
            QCoreApplication::postEvent(
                widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
    }
}

// Uses an installed program, so nothing is written or removed. The first name found wins: without
// onboard but with florence and xvkbd installed, florence starts. When none is found, the box
// lists the names that were tried.
void startKeyboard(Runtime& runtime, const ToolsEnvironment& env) {
    const QString program = FindOnPath(env.keyboards, env.searchPath);
    if (program.isEmpty()) {
        runtime.ShowMessageBox(
            QStringLiteral(
                "没有找到屏幕键盘程序（%1）。\n\n请先安装 onboard 软件包，例如在终端中运行：\n"
                "sudo apt install onboard")
                .arg(env.keyboards.join(QStringLiteral("、"))),
            box::Ok, kKeyboardBoxTitle);
        return;
    }
    const StartOutcome start = StartDetached(program, QDir::currentPath());
    if (!start.started) {
        runtime.ShowMessageBox(
            QStringLiteral("无法启动屏幕键盘\n%1\n\n%2").arg(nativePath(program), start.reason),
            box::Ok, kKeyboardBoxTitle);
    }
}

} // namespace

ToolsEnvironment DefaultToolsEnvironment() {
    ToolsEnvironment env;
    env.programDirectory = GetProgramDirectory();
    // This path contains the organization and application names, so both must be set before the
    // environment is built.
    env.cacheDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    env.player = res::LocalMusicPlayer();
    env.snapShot = res::ScreenshotTool1();
    env.snapShot2 = res::ScreenshotTool2();
    env.captureModule = res::CaptureModule();
    // Read once at registration; a PATH changed later in this process is not seen. The keyboards
    // keep the list from the member's initializer.
    env.searchPath = qEnvironmentVariable("PATH");
    return env;
}

void RegisterHandlers(Runtime& runtime) {
    RegisterHandlers(runtime, DefaultToolsEnvironment());
}

void RegisterHandlers(Runtime& runtime, ToolsEnvironment environment) {
    const auto env = std::make_shared<const Environment>(Environment{std::move(environment)});
    const auto executable = [env](const QString& fileName, ByteSet ToolsEnvironment::*payload) {
        return [env, fileName, payload](Runtime& rt, const EventArgs&) -> EventResult {
            startExecutableTool(rt, env->toolDirectory(), fileName, env->values.*payload);
            return {};
        };
    };
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::LocalPlayerButton, event::Click,
                             executable(kPlayerFileName, &ToolsEnvironment::player)});
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::SnapShotButton, event::Click,
                             executable(kSnapShotFileName, &ToolsEnvironment::snapShot)});
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::SnapShot2Button, event::Click,
                             executable(kSnapShot2FileName, &ToolsEnvironment::snapShot2)});

    const auto module = std::make_shared<CaptureModuleState>();
    runtime.RegisterHandler(
        {shell::kMainWindow, shell::mw::CaptureModuleButton, event::Click,
         [env, module](Runtime& rt, const EventArgs&) -> EventResult {
             // The module runs its own event loop; a click meanwhile is
             // ignored.
             if (module->running) {
                 return {};
             }
             if (module->entry == nullptr) {
                 module->entry =
                     loadCaptureModule(rt, env->toolDirectory(), env->values.captureModule);
             }
             if (module->entry != nullptr) {
                 module->running = true;
                 const NestedLoop loop(rt.Window(shell::kMainWindow), cancelAreaSelection);
                 module->entry(0);
                 module->running = false;
             }
             return {};
         }});

    runtime.RegisterHandler({shell::kMainWindow, shell::mw::CaptureHelpButton, event::Click,
                             [](Runtime& rt, const EventArgs&) -> EventResult {
                                 rt.ShowSkinnedMessageBox(kCaptureNote, box::Ok, kCaptureNoteTitle,
                                                          res::FirstIcon());
                                 return {};
                             }});
    runtime.RegisterHandler({shell::kMainWindow, shell::mw::KeyboardButton, event::Click,
                             [env](Runtime& rt, const EventArgs&) -> EventResult {
                                 startKeyboard(rt, env->values);
                                 return {};
                             }});
}

} // namespace melvaro::tools
