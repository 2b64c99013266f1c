#pragma once

#include <QByteArray>

#include <span>
#include <vector>

namespace razu {

// Audio is 16000 Hz mono float in memory and 16-bit PCM in a WAV file on disk and on the
// wire. A file made here is a 44-byte header and the samples, nothing else; the header
// has that size whatever the count, so the meeting spool can write it for zero samples
// first and overwrite it at the end.
namespace WAVEncode {

// The header for sampleCount samples at sampleRate Hz. The 32-bit size fields saturate:
// past about 37 hours at 16000 Hz they read 0xFFFFFFFF (the common mark of a WAV longer
// than its header can say) rather than wrapping to a short length. A negative count reads
// as 0, and the rate is kept within what its byte-rate field can hold.
QByteArray header(qint64 sampleCount, qint64 sampleRate);

// The sample bytes alone, two per sample: clamped to [-1, 1] (not-a-number as 1), scaled
// by 32767 and truncated toward zero, so -32768 is never written.
QByteArray samples(std::span<const float> pcm);

// A whole file: the header for the samples, then the samples.
QByteArray data(std::span<const float> pcm, qint64 sampleRate);

} // namespace WAVEncode

namespace WAVDecode {

// Raw 16-bit little-endian PCM (no header: none is looked for) as samples, each code
// divided by 32767. A trailing odd byte is ignored.
std::vector<float> samples(const QByteArray& pcm16);

} // namespace WAVDecode

} // namespace razu
