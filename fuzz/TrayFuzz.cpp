// The tray reply ("api/v1/tray"), the rows the hub builds from it and the my-turn counts.

#include "FuzzCheck.h"

#include "core/day/TrayModel.h"

using namespace razu;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto payload = TrayPayload::decode(fuzz::bytes(data, size));
    if (!payload) return 0;

    // The first listener's machine stands for this one, so the listening rows are built.
    QString me = QStringLiteral("desk");
    if (!payload->listeners.isEmpty()) {
        const QString& session = payload->listeners.first().session;
        me = TrayState::normHost(session.left(session.lastIndexOf(QLatin1Char(':'))));
    }
    const TrayState state =
        TrayState::assemble(QStringLiteral("https://razu.example"), me, *payload);
    RAZU_FUZZ_CHECK(state.recent.size() <= 4);
    state.myTurn();
    const QMap<QString, MyTurn> byURL = state.myTurnByURL();
    for (const MyTurnIncrease& increase : TrayState::myTurnIncreases({}, state.listening)) {
        RAZU_FUZZ_CHECK(increase.questions >= 0 && increase.review >= 0);
        increase.notificationBody();
    }
    // Nothing rises between a fetch and itself.
    RAZU_FUZZ_CHECK(TrayState::myTurnIncreases(byURL, state.listening).isEmpty() ||
                    byURL.size() < state.listening.size());
    return 0;
}
