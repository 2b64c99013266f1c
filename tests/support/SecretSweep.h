#pragma once

// What the tests that show secrets to the real recognizer share: random secrets, how much of
// a secret a text or an image still shows, the tally of a sweep, and the workers that read
// its frames while the test makes the next ones.

#include "platform/linux/TesseractTextRecognition.h"

#include <QImage>
#include <QLatin1StringView>
#include <QList>
#include <QRandomGenerator>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace razu::test {

// Random text of given alphabets, the same for the same seed.
class SecretMaker {
public:
    explicit SecretMaker(quint32 seed)
        : random_(seed) {}

    QString from(QLatin1StringView letters, int length) {
        QString out;
        for (int i = 0; i < length; ++i)
            out += QChar(letters[qsizetype(random_.bounded(quint32(letters.size())))]);
        return out;
    }
    // A password or key from `letters`: letters of both cases and digits, each at least once.
    QString mixed(int length, QLatin1StringView letters) {
        for (;;) {
            const QString s = from(letters, length);
            const auto has = [&](auto test) { return std::any_of(s.begin(), s.end(), test); };
            if (has([](QChar c) { return c.isDigit(); }) &&
                has([](QChar c) { return c.isUpper(); }) &&
                has([](QChar c) { return c.isLower(); }))
                return s;
        }
    }
    QString base64(int length) {
        return from(
            QLatin1StringView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            length);
    }
    QString hex(int length) { return from(QLatin1StringView("0123456789abcdef"), length); }
    int between(int low, int high) { return int(random_.bounded(low, high + 1)); }

private:
    QRandomGenerator random_;
};

// The longest run of `value` that the text holds, blanks ignored in both.
inline int longestRun(QString text, QString value) {
    text.remove(u' ');
    value.remove(u' ');
    int best = 0;
    for (qsizetype start = 0; start < value.size(); ++start)
        for (int length = best + 1; start + length <= value.size(); ++length) {
            if (!text.contains(QStringView(value).mid(start, length))) break;
            best = length;
        }
    return best;
}

// The grey level of the paint-over's fill (red 0.08, green 0.07, blue 0.07).
constexpr int fillGrey = 19;

// The pixels inside an ink box that are not the paint-over's fill. Whole pixels only: the
// anti-aliased edges are shared with the neighbouring characters.
inline int visiblePixels(const QImage& image, const QRectF& area) {
    const QRect inside =
        QRect(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))),
              QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1)) &
        image.rect();
    int visible = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            visible += std::abs(qGray(image.pixel(x, y)) - fillGrey) > 64;
    return visible;
}

// What became of the lines of one frame.
struct CheckedLines {
    struct Secret {
        QString category;
        bool inText = false; // some of its value is left in the reviewed text
        bool inJpeg = false; // some of its ink is visible in the stored JPEG
    };
    QList<Secret> secrets;
    int ordinary = 0; // ordinary lines shown
    int redacted = 0; // of them, those the review took for secrets
    QStringList reports;
};

struct SecretTally {
    int secrets = 0, inText = 0, inJpeg = 0, leaked = 0, ordinary = 0, redacted = 0;

    void add(const CheckedLines::Secret& s) {
        ++secrets;
        inText += s.inText;
        inJpeg += s.inJpeg;
        leaked += s.inText || s.inJpeg;
    }
    void add(const CheckedLines& c) {
        for (const CheckedLines::Secret& s : c.secrets)
            add(s);
        ordinary += c.ordinary;
        redacted += c.redacted;
    }
    double hidden() const { return 100.0 * (secrets - leaked) / std::max(secrets, 1); }
    double overRedacted() const { return 100.0 * redacted / std::max(ordinary, 1); }
    QString describe() const {
        return QStringLiteral("%1 of %2 secrets hidden (%3 %; %4 left in the text, %5 visible in "
                              "the JPEG), %6 of %7 ordinary lines redacted (%8 %)")
            .arg(secrets - leaked)
            .arg(secrets)
            .arg(hidden(), 0, 'f', 1)
            .arg(inText)
            .arg(inJpeg)
            .arg(redacted)
            .arg(ordinary)
            .arg(overRedacted(), 0, 'f', 1);
    }
};

// Reads frames on a few workers, each with a recognizer of its own (as the application's
// one recognizer reads one frame at a time), while the calling thread makes the next ones:
// fonts and the display belong to it. At most twice as many frames as workers wait, so a
// sweep is never all in memory. Each result is kept with the frame's `which`.
template <typename Frame, typename Result> class FrameReaders {
public:
    using Which = std::remove_cvref_t<decltype(std::declval<Frame>().which)>;
    using Check = std::function<Result(const Frame&, platform::TesseractTextRecognition&)>;

    explicit FrameReaders(Check check)
        : check_(std::move(check))
        , workers_(std::clamp(QThread::idealThreadCount(), 1, 4)) {
        for (int w = 0; w < workers_; ++w)
            threads_.emplace_back([this] { work(); });
    }
    ~FrameReaders() { finish(); }
    FrameReaders(const FrameReaders&) = delete;
    FrameReaders& operator=(const FrameReaders&) = delete;

    // Hands a frame over, waiting while the workers are behind.
    void read(Frame frame) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_.size() < size_t(2 * workers_); });
        waiting_.push_back(std::move(frame));
        changed_.notify_all();
    }
    // Waits for every frame handed over to be read; the results in the order they came.
    std::vector<std::pair<Which, Result>> finish() {
        {
            std::lock_guard lock(mutex_);
            allHandedOver_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
        return std::move(results_);
    }

private:
    void work() {
        platform::TesseractTextRecognition ocr;
        for (;;) {
            std::optional<Frame> frame;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !waiting_.empty() || allHandedOver_; });
                if (waiting_.empty()) return;
                frame = std::move(waiting_.front());
                waiting_.pop_front();
            }
            changed_.notify_all();
            Result result = check_(*frame, ocr);
            std::lock_guard lock(mutex_);
            results_.emplace_back(frame->which, std::move(result));
        }
    }

    const Check check_;
    const int workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Frame> waiting_;
    bool allHandedOver_ = false;
    std::vector<std::pair<Which, Result>> results_;
    std::vector<std::thread> threads_;
};

} // namespace razu::test
