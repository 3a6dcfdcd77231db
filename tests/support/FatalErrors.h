#pragma once

#include "runtime/Runtime.h"

#include <QTest>
#include <optional>

namespace melvaro::test {

// A fatal runtime error fails the running test and says why, where the
// program would show its error box and wait for a click nobody gives. The
// runtime still ends the process afterwards.
inline void failOnFatalErrors(Runtime& rt) {
    rt.SetFatalErrorHandler([](const QString& message, std::optional<int> code) {
        QString text = QStringLiteral("fatal runtime error");
        if (code.has_value()) {
            text += QStringLiteral(" %1").arg(*code);
        }
        text += QStringLiteral(": ") + message;
        qCritical("%s", qUtf8Printable(text));
        QTest::qFail(qUtf8Printable(text), __FILE__, __LINE__);
    });
}

} // namespace melvaro::test
