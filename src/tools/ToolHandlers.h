#pragma once

#include "runtime/Runtime.h"
#include "shared/ByteSet.h"

#include <QString>
#include <QStringList>

namespace melvaro::tools {

// File names of the tools as they are written beside the program.
inline const QString kPlayerFileName = QStringLiteral("SorvanePlayer.exe");
inline const QString kSnapShotFileName = QStringLiteral("SnapShot.exe");
inline const QString kSnapShot2FileName = QStringLiteral("SnapShot2.exe");
inline const QString kCaptureModuleFileName = QStringLiteral("CameraDll.dll");
inline const char* const kCaptureEntryName = "CameraSubArea";

// The note of the help button, its title, and the title of the tools' boxes.
extern const QString kCaptureNote;
inline const QString kCaptureNoteTitle = QStringLiteral("截图工具种类说明");
inline const QString kCaptureModuleBoxTitle = QStringLiteral("模块截图");
inline const QString kKeyboardBoxTitle = QStringLiteral("屏幕键盘");

// On-screen keyboards, in the order they are looked for.
inline const QStringList kKeyboardPrograms{QStringLiteral("onboard"), QStringLiteral("florence"),
                                           QStringLiteral("matchbox-keyboard"),
                                           QStringLiteral("xvkbd")};

// Everything the tool buttons take from outside; tests substitute parts.
struct ToolsEnvironment {
    QString programDirectory;
    QString cacheDirectory; // used when the program directory is not writable
    ByteSet player;
    ByteSet snapShot;
    ByteSet snapShot2;
    ByteSet captureModule;
    QString searchPath; // PATH, for the on-screen keyboard
    QStringList keyboards = kKeyboardPrograms;
};

// The program directory, the user's cache folder, the embedded tools and PATH.
ToolsEnvironment DefaultToolsEnvironment();

// The five tool buttons and the on-screen keyboard button of the Home page.
void RegisterHandlers(Runtime& runtime);
void RegisterHandlers(Runtime& runtime, ToolsEnvironment environment);

} // namespace melvaro::tools
