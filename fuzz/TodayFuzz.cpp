// The Today reply ("api/v1/diary/today") and the labels the timeline shows for its entries.

#include "FuzzCheck.h"

#include "core/day/Today.h"

#include <QTimeZone>

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    const auto today = TodayResponse::decode(fuzz::bytes(data, size), &error);
    if (!today) {
        RAZU_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    static const QTimeZone calendar(QByteArrayLiteral("Europe/Berlin"));
    for (const TodayEntry& entry : today->entries) {
        RAZU_FUZZ_CHECK(entry.createdAt.isValid());
        entry.glyph();
        entry.meetingLine();
        RAZU_FUZZ_CHECK(entry.timeLabel(calendar).size() == 5);
        if (entry.context) entry.context->caption();
    }
    return 0;
}
