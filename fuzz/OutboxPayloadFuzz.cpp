// "payload.json" of a spool item: written by this or another version of the program and read
// back after a restart.

#include "FuzzCheck.h"

#include "core/service/OutboxPayload.h"

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString error;
    const auto payload = OutboxPayload::decode(fuzz::bytes(data, size), &error);
    if (!payload) {
        RAZU_FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    RAZU_FUZZ_CHECK(payload->createdAt.isValid());

    // What is read is written back the same way, the creation time in whole seconds. Years
    // outside 1...9999 have no written form; the spool writes only the present.
    const int year = payload->createdAt.date().year();
    if (year < 1 || year > 9999) return 0;
    OutboxPayload expected = *payload;
    expected.createdAt = expected.createdAt.addMSecs(-expected.createdAt.time().msec());
    const auto again = OutboxPayload::decode(payload->encode(), &error);
    RAZU_FUZZ_CHECK(again);
    RAZU_FUZZ_CHECK(*again == expected);
    return 0;
}
