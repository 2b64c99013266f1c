// The diary status reply ("api/v1/diary/status") and the hub's Rewind rows built from it.

#include "FuzzCheck.h"

#include "core/day/DayWire.h"
#include "core/day/HubRewindSection.h"

#include <QTimeZone>

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    const auto status = DiaryStatus::decode(fuzz::bytes(data, size), &error);
    if (!status) {
        RAZU_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    if (const auto last = status->lastEntryDate()) RAZU_FUZZ_CHECK(last->isValid());
    if (status->rewind) {
        status->rewind->outdates(RewindSettings::defaults(), false);
        if (status->rewind->tavi) status->rewind->tavi->blockedLine();
    }

    static const QTimeZone calendar(QByteArrayLiteral("Europe/Berlin"));
    const QDateTime now(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
    const CaptureHints hints{.rewindPause = QStringLiteral("\u2325\u2318P")};
    const RewindRowInput capturing(true, RewindGate::Verdict::sample(), false, 12, 30, 4096);
    const RewindRowInput paused(true, RewindGate::Verdict::paused(now.addSecs(600)), false, 0, 0,
                                0);
    for (const auto& local :
         {std::optional<RewindRowInput>(), std::optional(capturing), std::optional(paused)}) {
        HubViewModel::rewindSection(local, status, false, hints, now, calendar);
        HubViewModel::rewindSection(local, status, true, hints, now, calendar);
    }
    return 0;
}
