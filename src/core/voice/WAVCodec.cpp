#include "core/voice/WAVCodec.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>

namespace razu {

namespace {

constexpr qint64 kHeaderSize = 44;
constexpr qint64 kMaxField = 0xFFFFFFFF;

void put32(char* at, qint64 value) {
    qToLittleEndian<quint32>(static_cast<quint32>(std::clamp<qint64>(value, 0, kMaxField)), at);
}

void put16(char* at, quint16 value) {
    qToLittleEndian<quint16>(value, at);
}

qint16 code(float x) {
    const float clamped = x < 1.0f ? std::max(x, -1.0f) : 1.0f;
    return static_cast<qint16>(clamped * 32767.0f);
}

} // namespace

namespace WAVEncode {

QByteArray header(qint64 sampleCount, qint64 sampleRate) {
    // Bounded first so that neither product below can overflow.
    const qint64 count = std::clamp<qint64>(sampleCount, 0, kMaxField);
    const qint64 rate = std::clamp<qint64>(sampleRate, 0, kMaxField / 2);
    QByteArray bytes(kHeaderSize, Qt::Uninitialized);
    char* p = bytes.data();
    std::copy_n("RIFF", 4, p);
    put32(p + 4, 36 + 2 * count);
    std::copy_n("WAVE", 4, p + 8);
    std::copy_n("fmt ", 4, p + 12);
    put32(p + 16, 16);
    put16(p + 20, 1);
    put16(p + 22, 1);
    put32(p + 24, rate);
    put32(p + 28, rate * 2);
    put16(p + 32, 2);
    put16(p + 34, 16);
    std::copy_n("data", 4, p + 36);
    put32(p + 40, 2 * count);
    return bytes;
}

QByteArray samples(std::span<const float> pcm) {
    QByteArray bytes(static_cast<qsizetype>(pcm.size() * 2), Qt::Uninitialized);
    char* p = bytes.data();
    for (float x : pcm) {
        qToLittleEndian<qint16>(code(x), p);
        p += 2;
    }
    return bytes;
}

QByteArray data(std::span<const float> pcm, qint64 sampleRate) {
    return header(static_cast<qint64>(pcm.size()), sampleRate) + samples(pcm);
}

} // namespace WAVEncode

namespace WAVDecode {

std::vector<float> samples(const QByteArray& pcm16) {
    const qsizetype count = pcm16.size() / 2;
    std::vector<float> out(static_cast<size_t>(count));
    const char* p = pcm16.constData();
    for (qsizetype i = 0; i < count; ++i)
        out[static_cast<size_t>(i)] =
            static_cast<float>(qFromLittleEndian<qint16>(p + 2 * i)) / 32767.0f;
    return out;
}

} // namespace WAVDecode

} // namespace razu
