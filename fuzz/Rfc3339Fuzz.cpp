// RFC 3339 dates as the service and the stored payloads write them.

#include "FuzzCheck.h"

#include "core/base/Rfc3339.h"

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const auto parsed = parseRfc3339(text);
    if (!parsed) return 0;
    RAZU_FUZZ_CHECK(parsed->isValid());
    RAZU_FUZZ_CHECK(parsed->timeSpec() == Qt::UTC);

    // Within the years the written form has room for, what was read is written and read back
    // to the same millisecond, and the whole-second form drops only the milliseconds.
    const int year = parsed->date().year();
    if (year < 1 || year > 9999) return 0;
    const auto again = parseRfc3339(isoStringWithFraction(*parsed));
    RAZU_FUZZ_CHECK(again && *again == *parsed);
    const auto whole = parseRfc3339(isoString(*parsed));
    RAZU_FUZZ_CHECK(whole && whole->toMSecsSinceEpoch() ==
                                 parsed->toMSecsSinceEpoch() - parsed->time().msec());
    return 0;
}
