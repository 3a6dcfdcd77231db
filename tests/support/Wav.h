#pragma once

// Sound for the players and pages under test.
#include <QByteArray>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <numbers>

namespace melvaro::test {

// A quiet sine tone as a WAV file: 16-bit mono PCM at 8 kHz. An amplitude
// of 0 makes silence.
inline QByteArray toneWav(double seconds, double frequency = 440, double amplitude = 1000) {
    constexpr quint32 rate = 8000;
    const auto samples = quint32(seconds * rate);
    QByteArray wav(44 + qsizetype(samples) * 2, '\0');
    char* d = wav.data();
    std::memcpy(d, "RIFF", 4);
    qToLittleEndian<quint32>(36 + samples * 2, d + 4);
    std::memcpy(d + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, d + 16);
    qToLittleEndian<quint16>(1, d + 20); // PCM
    qToLittleEndian<quint16>(1, d + 22); // mono
    qToLittleEndian<quint32>(rate, d + 24);
    qToLittleEndian<quint32>(rate * 2, d + 28);
    qToLittleEndian<quint16>(2, d + 32);
    qToLittleEndian<quint16>(16, d + 34);
    std::memcpy(d + 36, "data", 4);
    qToLittleEndian<quint32>(samples * 2, d + 40);
    for (quint32 i = 0; i < samples; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * i / rate;
        qToLittleEndian<qint16>(qint16(std::lround(amplitude * std::sin(phase))), d + 44 + i * 2);
    }
    return wav;
}

} // namespace melvaro::test
