// The device-code sign-in's replies: the start and a claim's answer.

#include "FuzzCheck.h"

#include "core/service/DeviceCode.h"

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = fuzz::bytes(data, size);

    const ClaimOutcome claim = DeviceCode::judgeClaim(200, body);
    RAZU_FUZZ_CHECK(claim.kind != ClaimOutcome::Kind::pending);
    RAZU_FUZZ_CHECK(claim.kind == ClaimOutcome::Kind::approved || !claim.failure.isEmpty());

    const auto judged = DeviceCode::judgeStart(std::nullopt, 201, body);
    const auto start = DeviceCode::decodeStart(body);
    RAZU_FUZZ_CHECK(start.has_value() == std::holds_alternative<DanceStart>(judged));
    if (!start) return 0;

    RAZU_FUZZ_CHECK(DeviceCode::claimInterval(*start) >= 1);
    const QDateTime now(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    DeviceCode::deadline(now, *start);
    DeviceCode::approveText(start->userCode);

    // The browser only ever opens an http(s) page with a host; a path stays on the origin.
    const QUrl base(QStringLiteral("https://app.brisquel.example/"));
    if (const auto page = DeviceCode::verificationURL(base, start->verifyPath)) {
        RAZU_FUZZ_CHECK(page->isValid());
        RAZU_FUZZ_CHECK(page->scheme() == QLatin1String("http") ||
                        page->scheme() == QLatin1String("https"));
        RAZU_FUZZ_CHECK(!page->host().isEmpty());
        if (QUrl(start->verifyPath).isRelative()) {
            RAZU_FUZZ_CHECK(page->scheme() == base.scheme() && page->host() == base.host() &&
                            page->port(443) == 443);
        }
    }
    return 0;
}
