// The Days reply ("api/v1/diary/days") and the cells of the hub's Days section.

#include "FuzzCheck.h"

#include "core/day/Today.h"

#include <QTimeZone>

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    const auto days = DaysResponse::decode(fuzz::bytes(data, size), &error);
    if (!days) {
        RAZU_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    // A zone whose clocks skip midnight now and then, and one without changes.
    static const QTimeZone zones[] = {QTimeZone(QByteArrayLiteral("America/Sao_Paulo")),
                                      QTimeZone(QByteArrayLiteral("UTC"))};
    for (const QTimeZone& zone : zones) {
        const QList<DayCell> cells =
            days->cells(zone, QStringLiteral("https://razu.example/w/acme"));
        for (const DayCell& cell : cells) {
            RAZU_FUZZ_CHECK(cell.date.isValid());
            // The start of a day falls on that day, so its key names the same day again.
            const QString key = DaysResponse::key(cell.date, zone);
            if (cell.date.toTimeZone(zone).date().year() <= 9999)
                RAZU_FUZZ_CHECK(DaysResponse::date(key, zone) == cell.date);
        }
    }
    return 0;
}
