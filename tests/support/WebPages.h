#pragma once

// What the suites that drive real web pages share: a tone to play, a page
// around a body, and a script's value.
#include "support/TestHttpServer.h"

#include <QByteArray>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QtEndian>
#include <memory>
#include <optional>

namespace melvaro::test {

// A quiet 440 Hz square tone, 16-bit mono PCM at 8 kHz, as a WAV file.
inline QByteArray toneWav(int seconds) {
    constexpr quint32 rate = 8000;
    const quint32 samples = rate * quint32(seconds);
    QByteArray wav(44 + qsizetype(samples) * 2, '\0');
    char* d = wav.data();
    memcpy(d, "RIFF", 4);
    qToLittleEndian<quint32>(36 + samples * 2, d + 4);
    memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20); // PCM
    qToLittleEndian<quint16>(1, d + 22); // mono
    qToLittleEndian<quint32>(rate, d + 24);
    qToLittleEndian<quint32>(rate * 2, d + 28);
    qToLittleEndian<quint16>(2, d + 32);
    qToLittleEndian<quint16>(16, d + 34);
    memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(samples * 2, d + 40);
    for (quint32 i = 0; i < samples; ++i) {
        qToLittleEndian<qint16>(((i * 440 * 2 / rate) % 2) != 0 ? 1000 : -1000, d + 44 + i * 2);
    }
    return wav;
}

inline HttpResponse html(const QByteArray& body, const QByteArray& title = "page") {
    return HttpResponse::ok("<!DOCTYPE html><html><head><meta charset=utf-8><title>" + title +
                                "</title></head><body>" + body + "</body></html>",
                            "text/html; charset=utf-8");
}

// Runs script in the page and waits for its value; invalid when none came.
inline QVariant evalJs(QWebEnginePage* page, const QString& script, int timeoutMs = 5000) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    if (!QTest::qWaitFor([&result] { return result->has_value(); }, timeoutMs)) {
        return {};
    }
    return result->value_or(QVariant());
}

} // namespace melvaro::test
