#pragma once

namespace razu {

// What one refresh round of the hub says about the service as a whole.
enum class RoundVerdict {
    reachable,          // something was answered and read
    credentialRejected, // the service refused the token, and nothing else went wrong
    unreachable,        // out of reach, failing, or nothing usable came back
};

// A single good answer proves the service is there, whatever else failed. A refusal of the
// token only counts as such when no request of the round failed in transport, so a round
// during an outage never marks the session expired.
RoundVerdict decideRoundVerdict(bool anySuccess, bool anyAuthRejection, bool anyTransportFailure);

// The three facts gathered over the requests of one round, one answer at a time.
struct RoundFacts {
    bool anySuccess = false;
    bool anyAuthRejection = false;
    bool anyTransportFailure = false;

    // An HTTP answer. bodyDecoded says whether the request's decoder accepted the body;
    // it only matters for status 200. Statuses other than 200, 401, 403 and 500 or above
    // (another 2xx, a 3xx, any other 4xx) leave every fact as it was.
    void noteStatus(int status, bool bodyDecoded);
    // No response at all: a network error.
    void noteNoResponse();

    RoundVerdict verdict() const {
        return decideRoundVerdict(anySuccess, anyAuthRejection, anyTransportFailure);
    }
};

} // namespace razu
