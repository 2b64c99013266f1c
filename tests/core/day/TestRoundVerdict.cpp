#include "core/day/RoundVerdict.h"

#include <QTest>

#include <functional>
#include <optional>
#include <vector>

using namespace razu;

namespace razu {
// Lets QCOMPARE show the two verdicts when they differ.
inline char* toString(const RoundVerdict& verdict) {
    static const char* const names[] = {"reachable", "credentialRejected", "unreachable"};
    return qstrdup(names[int(verdict)]);
}
} // namespace razu

namespace {

// One request's outcome: an HTTP status with whether its body decoded, or no response.
struct Answer {
    std::optional<int> status;
    bool decoded = true;
};

const Answer noResponse{std::nullopt, false};
Answer status(int code, bool decoded = true) {
    return Answer{code, decoded};
}

RoundVerdict judge(const std::vector<Answer>& answers) {
    RoundFacts facts;
    for (const Answer& answer : answers) {
        if (answer.status)
            facts.noteStatus(*answer.status, answer.decoded);
        else
            facts.noteNoResponse();
    }
    return facts.verdict();
}

} // namespace

using Answers = std::vector<Answer>;
Q_DECLARE_METATYPE(Answers)
Q_DECLARE_METATYPE(razu::RoundVerdict)

class TestRoundVerdict : public QObject {
    Q_OBJECT
private slots:
    void decides_data() {
        QTest::addColumn<bool>("anySuccess");
        QTest::addColumn<bool>("anyAuthRejection");
        QTest::addColumn<bool>("anyTransportFailure");
        QTest::addColumn<RoundVerdict>("verdict");

        for (const bool rejection : {false, true}) {
            for (const bool transport : {false, true}) {
                QTest::addRow("success, rejection=%d, transport=%d", rejection, transport)
                    << true << rejection << transport << RoundVerdict::reachable;
            }
        }
        QTest::newRow("rejection alone")
            << false << true << false << RoundVerdict::credentialRejected;
        QTest::newRow("rejection with transport failure")
            << false << true << true << RoundVerdict::unreachable;
        QTest::newRow("transport failure alone")
            << false << false << true << RoundVerdict::unreachable;
        QTest::newRow("nothing at all") << false << false << false << RoundVerdict::unreachable;
    }
    void decides() {
        QFETCH(bool, anySuccess);
        QFETCH(bool, anyAuthRejection);
        QFETCH(bool, anyTransportFailure);
        QFETCH(RoundVerdict, verdict);
        QCOMPARE(decideRoundVerdict(anySuccess, anyAuthRejection, anyTransportFailure), verdict);

        const RoundFacts facts{anySuccess, anyAuthRejection, anyTransportFailure};
        QCOMPARE(facts.verdict(), verdict);
    }

    // Whole rounds of four requests, answered the way the hub's refresh sees them.
    void judgesRounds_data() {
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<RoundVerdict>("verdict");

        QTest::newRow("all read") << Answers{status(200), status(200), status(200), status(200)}
                                  << RoundVerdict::reachable;
        QTest::newRow("one read, three failed every way")
            << Answers{noResponse, status(401), status(200), status(503)}
            << RoundVerdict::reachable;
        QTest::newRow("one read, the rest refused")
            << Answers{status(403), status(401), status(401), status(200)}
            << RoundVerdict::reachable;
        QTest::newRow("all refused") << Answers{status(401), status(403), status(401), status(403)}
                                     << RoundVerdict::credentialRejected;
        QTest::newRow("refused next to harmless statuses")
            << Answers{status(401), status(404), status(302), status(200, false)}
            << RoundVerdict::credentialRejected;
        QTest::newRow("refused and no response")
            << Answers{status(401), noResponse, status(401), status(401)}
            << RoundVerdict::unreachable;
        QTest::newRow("refused and a server error")
            << Answers{status(403), status(403), status(500), status(403)}
            << RoundVerdict::unreachable;
        QTest::newRow("all 404") << Answers{status(404), status(404), status(404), status(404)}
                                 << RoundVerdict::unreachable;
        // A body the decoder rejects proves nothing about the service.
        QTest::newRow("all 200, none decoded") << Answers{status(200, false), status(200, false),
                                                          status(200, false), status(200, false)}
                                               << RoundVerdict::unreachable;
        // Only 200 counts as a success, even with a body that would decode.
        QTest::newRow("other 2xx and 3xx")
            << Answers{status(201), status(204), status(304), status(301)}
            << RoundVerdict::unreachable;
        QTest::newRow("other 4xx") << Answers{status(400), status(407), status(429), status(402)}
                                   << RoundVerdict::unreachable;
        QTest::newRow("no responses")
            << Answers{noResponse, noResponse, noResponse, noResponse} << RoundVerdict::unreachable;
        QTest::newRow("499 is not a transport failure")
            << Answers{status(401), status(499), status(401), status(401)}
            << RoundVerdict::credentialRejected;
        QTest::newRow("599 is") << Answers{status(401), status(599), status(401), status(401)}
                                << RoundVerdict::unreachable;
    }
    void judgesRounds() {
        QFETCH(Answers, answers);
        QFETCH(RoundVerdict, verdict);
        QCOMPARE(judge(answers), verdict);
    }
};

QTEST_GUILESS_MAIN(TestRoundVerdict)
#include "TestRoundVerdict.moc"
