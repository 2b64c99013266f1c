// Pixel buffers as a display server hands them over: read in any layout a header names, made
// into an image, and taken through the frame hash's thumbnail and the stream's scaling. The
// same bytes taken as an RGB32 frame whose padding byte was never set go through them too.
//
// Input: one byte of layout choices, one of width, one of height, then the pixels.

#include "FuzzCheck.h"

#include "core/rewind/FrameHash.h"
#include "core/rewind/FrameScale.h"
#include "core/rewind/ScreenPixels.h"

#include <QImage>

#include <cstring>

using namespace razu;

namespace {

struct Masks {
    std::uint32_t red, green, blue;
};

// What servers send, and a few they don't.
constexpr Masks masks[] = {{0xff0000, 0xff00, 0xff},     {0xff, 0xff00, 0xff0000},
                           {0xf800, 0x07e0, 0x001f},     {0x3ff00000, 0xffc00, 0x3ff},
                           {0xff000000, 0xff0000, 0xff}, {0x80000001, 0x7e, 0x100}};

void takeThroughTheFrameSteps(const QImage& frame) {
    RAZU_FUZZ_CHECK(ScreenPixels::isOpaque(frame));
    const std::optional<FrameHash> hash = FrameHash::ofFrame(frame);
    RAZU_FUZZ_CHECK(hash.has_value() && hash->bitCount() == 256);
    const QSize half((frame.width() + 1) / 2, (frame.height() + 1) / 2);
    const QImage scaled = FrameScale::areaScaled(frame, half);
    RAZU_FUZZ_CHECK(scaled.size() == half && ScreenPixels::isOpaque(scaled));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t choices = data[0];
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    const std::uint8_t* pixels = data + 3;
    const std::size_t length = size - 3;

    ScreenPixels::PixelLayout layout;
    const int bits[] = {16, 24, 32, 8};
    const int pads[] = {8, 16, 32, 12};
    layout.bitsPerPixel = bits[choices & 3];
    layout.scanlinePad = pads[(choices >> 2) & 3];
    layout.lsbFirst = (choices >> 4) & 1;
    const Masks& m = masks[(choices >> 5) % std::size(masks)];
    layout.red = m.red;
    layout.green = m.green;
    layout.blue = m.blue;

    QImage image(width + 2, height + 1, QImage::Format_RGB32);
    RAZU_FUZZ_CHECK(!image.isNull());
    image.fill(qRgb(1, 2, 3));
    if (ScreenPixels::convertInto(pixels, length, width, height, layout, image, QPoint(1, 1))) {
        RAZU_FUZZ_CHECK(layout.convertible());
        RAZU_FUZZ_CHECK(length >= std::size_t(layout.stride(width)) * std::size_t(height));
        takeThroughTheFrameSteps(image);
    } else {
        RAZU_FUZZ_CHECK(image.pixel(1, 1) == qRgb(1, 2, 3));
    }

    // The bytes as an RGB32 frame straight from a segment, padding and all.
    const std::size_t count = std::size_t(width) * std::size_t(height);
    if (length >= count * 4) {
        QImage raw(width, height, QImage::Format_RGB32);
        RAZU_FUZZ_CHECK(!raw.isNull());
        for (int y = 0; y < height; ++y)
            std::memcpy(raw.scanLine(y), pixels + std::size_t(y) * std::size_t(width) * 4,
                        std::size_t(width) * 4);
        // The hash reads a frame as the opaque picture it shows.
        const std::optional<FrameHash> hash = FrameHash::ofFrame(raw);
        const QImage made = ScreenPixels::opaque(raw);
        RAZU_FUZZ_CHECK(hash == FrameHash::ofFrame(made));
        takeThroughTheFrameSteps(made);
    }
    return 0;
}
