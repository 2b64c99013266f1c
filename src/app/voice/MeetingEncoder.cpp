#include "app/voice/MeetingEncoder.h"

#include "core/base/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace razu {

namespace {

constexpr int sampleRate = 16000;
constexpr qint64 headerBytes = 44;

QString avError(int error, const char* fallback) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) == 0 && text[0]) return QString::fromUtf8(text);
    return QString::fromUtf8(fallback);
}

// Everything one encode holds; released in any case.
struct Session {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    AVDictionary* options = nullptr;

    ~Session() {
        av_dict_free(&options);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

using Failure = MeetingEncoder::Failure;

// What the spool's header says, checked: a 16-bit mono PCM WAV at 16000 Hz.
std::optional<Failure> checkHeader(const QByteArray& header) {
    if (header.size() < headerBytes || !header.startsWith("RIFF") ||
        header.mid(8, 8) != "WAVEfmt " || header.mid(36, 4) != "data")
        return Failure::noAudioTrack();
    const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(header.constData() + at); };
    const auto rate = qFromLittleEndian<quint32>(header.constData() + 24);
    if (u16(20) != 1 || u16(22) != 1 || u16(34) != 16) return Failure::noAudioTrack();
    if (rate != sampleRate)
        return Failure::reader(
            QStringLiteral("the spool's rate is %1 Hz, not %2 Hz").arg(rate).arg(sampleRate));
    return std::nullopt;
}

// Sends a frame (none: the end) and writes every packet the encoder gives back.
std::optional<Failure> sendAndWrite(Session& s, AVStream* stream, const AVFrame* frame) {
    int ret = avcodec_send_frame(s.codec, frame);
    if (ret < 0) return Failure::writer(avError(ret, "the AAC encoder refused the audio"));
    while (true) {
        ret = avcodec_receive_packet(s.codec, s.packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return std::nullopt;
        if (ret < 0) return Failure::writer(avError(ret, "the AAC encoder failed"));
        av_packet_rescale_ts(s.packet, s.codec->time_base, stream->time_base);
        s.packet->stream_index = stream->index;
        ret = av_interleaved_write_frame(s.format, s.packet);
        if (ret < 0) return Failure::writer(avError(ret, "write failed"));
    }
}

std::optional<Failure> encodeFile(QFile& input, qint64 sampleCount, const QString& target) {
    const QByteArray header = input.read(headerBytes);
    if (auto failure = checkHeader(header)) return failure;

    Session s;
    const QByteArray path = QFile::encodeName(target);
    if (avformat_alloc_output_context2(&s.format, nullptr, "mp4", path.constData()) < 0 ||
        !s.format)
        return Failure::writer(QStringLiteral("cannot make the M4A writer"));
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    AVStream* stream = aac ? avformat_new_stream(s.format, nullptr) : nullptr;
    s.codec = aac ? avcodec_alloc_context3(aac) : nullptr;
    if (!stream || !s.codec) return Failure::writer(QStringLiteral("cannot add the AAC input"));
    s.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.codec->sample_rate = sampleRate;
    av_channel_layout_default(&s.codec->ch_layout, 1);
    s.codec->bit_rate = 48000;
    s.codec->profile = FF_PROFILE_AAC_LOW;
    s.codec->time_base = AVRational{1, sampleRate};
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s.codec, aac, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, s.codec) < 0)
        return Failure::writer(QStringLiteral("cannot add the AAC input"));
    stream->time_base = AVRational{1, sampleRate};

    // The file is made here, private like the spool it comes from; FFmpeg would make it
    // readable by everyone the umask allows.
    {
        const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QFile made(target);
        if (!made.open(QIODevice::WriteOnly | QIODevice::Truncate, owner) ||
            !made.setPermissions(owner))
            return Failure::writer(made.errorString());
    }
    int ret = avio_open(&s.format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) return Failure::writer(avError(ret, "startWriting failed"));
    // An M4A (audio) file in one-second fragments behind an empty index: every fragment
    // written is readable even if the writer never finishes.
    av_dict_set(&s.options, "brand", "M4A ", 0);
    av_dict_set(&s.options, "movflags", "empty_moov+default_base_moof", 0);
    av_dict_set(&s.options, "frag_duration", "1000000", 0);
    ret = avformat_write_header(s.format, &s.options);
    if (ret < 0) return Failure::writer(avError(ret, "startWriting failed"));

    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.frame || !s.packet) return Failure::writer(QStringLiteral("out of memory"));
    const int frameSize = s.codec->frame_size > 0 ? s.codec->frame_size : 1024;
    s.frame->format = s.codec->sample_fmt;
    s.frame->sample_rate = sampleRate;
    s.frame->nb_samples = frameSize;
    if (av_channel_layout_copy(&s.frame->ch_layout, &s.codec->ch_layout) < 0 ||
        av_frame_get_buffer(s.frame, 0) < 0)
        return Failure::writer(QStringLiteral("out of memory"));

    QByteArray bytes(2 * frameSize, Qt::Uninitialized);
    qint64 left = std::max<qint64>(sampleCount, 0);
    qint64 pts = 0;
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, frameSize);
        const qint64 got = input.read(bytes.data(), 2 * want);
        if (got < 0) {
            const QString why = input.errorString();
            return Failure::reader(why.isEmpty() ? QStringLiteral("read failed") : why);
        }
        const int n = static_cast<int>(got / 2);
        if (n == 0) break; // the file ends before the count: encode what it holds
        if (av_frame_make_writable(s.frame) < 0)
            return Failure::writer(QStringLiteral("out of memory"));
        s.frame->nb_samples = n;
        auto* out = reinterpret_cast<float*>(s.frame->data[0]);
        for (int i = 0; i < n; ++i)
            out[i] =
                static_cast<float>(qFromLittleEndian<qint16>(bytes.constData() + 2 * i)) / 32768.0f;
        s.frame->pts = pts;
        pts += n;
        left -= n;
        if (auto failure = sendAndWrite(s, stream, s.frame)) return failure;
        if (n < want) break;
    }
    if (auto failure = sendAndWrite(s, stream, nullptr)) return failure;
    ret = av_write_trailer(s.format);
    if (ret < 0) return Failure::writer(avError(ret, "finishWriting failed"));
    ret = avio_closep(&s.format->pb);
    if (ret < 0) return Failure::writer(avError(ret, "finishWriting failed"));
    return std::nullopt;
}

} // namespace

QString MeetingEncoder::Failure::description() const {
    switch (kind) {
    case Kind::writer:
        return QStringLiteral("encoder: ") + text;
    case Kind::reader:
        return QStringLiteral("spool read: ") + text;
    case Kind::noAudioTrack:
        break;
    }
    return QStringLiteral("the spool has no audio track");
}

std::optional<MeetingEncoder::Failure>
MeetingEncoder::encode(const QString& spool, qint64 sampleCount, const QString& target) {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });

    QFile::remove(target);
    QFile input(spool);
    if (!input.open(QIODevice::ReadOnly))
        return Failure::reader(
            QStringLiteral("%1: %2").arg(QFileInfo(spool).fileName(), input.errorString()));
    auto failure = encodeFile(input, sampleCount, target);
    // A half-written file is of no use to anyone; the spool itself is untouched.
    if (failure) QFile::remove(target);
    return failure;
}

void MeetingEncoder::encodeM4A(const QString& spool, qint64 sampleCount, const QString& target,
                               std::function<void(std::optional<QString>)> done) {
    QThread* thread = QThread::create([spool, sampleCount, target, done] {
        const auto failure = encode(spool, sampleCount, target);
        std::optional<QString> error;
        if (failure) error = failure->description();
        onMain([done, error] {
            if (done) done(error);
        });
    });
    thread->setObjectName(QStringLiteral("brisquel.razu.meeting.encode"));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace razu
