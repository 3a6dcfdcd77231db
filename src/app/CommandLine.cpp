#include "app/CommandLine.h"

#include "app/Diagnostics.h"
#include "shared/Settings.h"

#include <QtGlobal>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <cstdio>
#include <cstring>

namespace melvaro::app {

QString VersionText() {
    // The engine's functions return what its library was built with; none of
    // them starts the engine.
    return QStringLiteral("Melvaro音乐 %1\nQt %2\nQt WebEngine %3（Chromium %4，安全补丁：%5）\n")
        .arg(ProgramVersion(), QLatin1String(qVersion()), QLatin1String(qWebEngineVersion()),
             QLatin1String(qWebEngineChromiumVersion()),
             QLatin1String(qWebEngineChromiumSecurityPatchVersion()));
}

QString HelpText() {
    return QStringLiteral("用法：melvaro [选项]\n"
                          "\n"
                          "选项：\n"
                          "  %1   在标准错误输出上显示网页引擎和 Qt 的诊断信息\n"
                          "              （与设置环境变量 %2=1 相同）\n"
                          "  %3   显示版本信息后退出\n"
                          "  %4      显示本帮助后退出\n")
        .arg(QLatin1String(kVerboseFlag), QLatin1String(kDebugVariable),
             QLatin1String(kVersionFlag), QLatin1String(kHelpFlag));
}

std::optional<int> AnswerInformationRequest(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const bool version = std::strcmp(argv[i], kVersionFlag) == 0;
        if (version || std::strcmp(argv[i], kHelpFlag) == 0) {
            const QByteArray text = (version ? VersionText() : HelpText()).toUtf8();
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return std::nullopt;
}

} // namespace melvaro::app
