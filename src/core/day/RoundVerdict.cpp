#include "core/day/RoundVerdict.h"

namespace razu {

RoundVerdict decideRoundVerdict(bool anySuccess, bool anyAuthRejection, bool anyTransportFailure) {
    if (anySuccess) return RoundVerdict::reachable;
    if (anyAuthRejection && !anyTransportFailure) return RoundVerdict::credentialRejected;
    return RoundVerdict::unreachable;
}

void RoundFacts::noteStatus(int status, bool bodyDecoded) {
    if (status == 200) {
        if (bodyDecoded) anySuccess = true;
    } else if (status == 401 || status == 403) {
        anyAuthRejection = true;
    } else if (status >= 500) {
        anyTransportFailure = true;
    }
}

void RoundFacts::noteNoResponse() {
    anyTransportFailure = true;
}

} // namespace razu
