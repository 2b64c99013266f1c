#pragma once

// What the hub store's tests share: the service's day as JSON, the hot-key labels, outbox
// counters, look-ups in built sections, and a transport that the test answers by hand.

#include "core/day/HubModel.h"
#include "core/hub/HubTransport.h"
#include "core/service/OutboxTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

namespace razu::test::hub {

inline QJsonObject diaryJSON(bool exists = true, const QString& tavi = QStringLiteral("idle"),
                             int cards = 2) {
    return {{"date", "2026-05-28"},
            {"board", "diary-2026-05-28"},
            {"title", "Thursday"},
            {"url", "/w/acme/boards/diary-2026-05-28"},
            {"exists", exists},
            {"cards", cards},
            {"open", 0},
            {"working", 0},
            {"tavi", tavi}};
}

inline QJsonObject entryJSON(const QString& id, const QString& kind, const QString& createdAt,
                             const QString& caption = QString()) {
    return {{"id", id}, {"kind", kind}, {"created_at", createdAt}, {"caption", caption}};
}

inline QJsonObject todayJSON(const QJsonArray& entries = {},
                             const QString& board = QStringLiteral("diary-2026-05-28"),
                             bool exists = true, const QString& tavi = QStringLiteral("idle")) {
    return {{"date", "2026-05-28"}, {"board", board},
            {"title", "Thursday"},  {"url", "/w/acme/boards/" + board},
            {"exists", exists},     {"tavi", tavi},
            {"entries", entries}};
}

inline QJsonObject daysJSON(const QStringList& dates) {
    QJsonArray days;
    for (const QString& date : dates)
        days.append(QJsonObject{{"date", date},
                                {"board", "diary-" + date},
                                {"exists", true},
                                {"cards", 3},
                                {"faces", QJsonArray{"/faces/" + date + ".png"}}});
    return {{"days", days}};
}

// One board listened to from "mac1", with questions waiting, and one other board.
inline QJsonObject trayJSON(int questions = 0) {
    const QJsonObject listener{{"scopeKind", "board"}, {"scope", "core"}, {"session", "mac1:7"}};
    return {{"listeners", QJsonArray{listener}},
            {"boards", QJsonArray{QJsonObject{{"slug", "core"},
                                              {"title", "Core"},
                                              {"url", "https://svc.example/boards/core"}},
                                  QJsonObject{{"slug", "ops"},
                                              {"title", "Ops"},
                                              {"url", "https://svc.example/boards/ops"}}}},
            {"work", QJsonObject{{"core", QJsonObject{{"open", 4}, {"inReview", 0}}}}},
            {"questions", QJsonObject{{"core", QJsonObject{{"open", questions}, {"staged", 0}}}}}};
}

inline QByteArray bytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline CaptureHints hints() {
    CaptureHints h;
    h.area = QStringLiteral("\u2325\u21e74");
    h.screen = QStringLiteral("\u2325\u21e73");
    h.clipboard = QStringLiteral("\u2325\u21e7C");
    h.voice = QStringLiteral("\u2325\u21e7M");
    return h;
}

inline OutboxSnapshot snapshot(qint64 snaps, qint64 frames,
                               std::optional<QString> lastError = std::nullopt) {
    OutboxSnapshot s;
    for (qint64 i = 0; i < snaps; ++i)
        s.items << OutboxItemState{QStringLiteral("s%1").arg(i),
                                   QStringLiteral("area"),
                                   QDateTime::fromSecsSinceEpoch(1'780'000'000, Qt::UTC),
                                   2048,
                                   0,
                                   std::nullopt};
    s.pendingCount = snaps + frames;
    s.pendingBytes = snaps * 2048 + frames * 100;
    s.frameCount = frames;
    s.frameBytes = frames * 100;
    s.lastError = std::move(lastError);
    return s;
}

inline QStringList ids(const QList<HubSection>& sections) {
    QStringList out;
    for (const HubSection& section : sections)
        out << section.id;
    return out;
}

inline QStringList rowIds(const QList<HubSection>& sections, const QString& id) {
    QStringList out;
    for (const HubSection& section : sections)
        if (section.id == id)
            for (const HubRow& row : section.rows)
                out << row.id;
    return out;
}

inline std::optional<HubRow> findRow(const QList<HubSection>& sections, const QString& id) {
    for (const HubSection& section : sections)
        for (const HubRow& row : section.rows)
            if (row.id == id) return row;
    return std::nullopt;
}

inline HubResponse reply(int status, const QByteArray& body = {}) {
    return HubResponse{status, body};
}
inline HubResponse reply(int status, const QJsonObject& body) {
    return HubResponse{status, bytes(body)};
}
inline HubResponse noAnswer() {
    return HubResponse{};
}

// What went over a fake transport, and the answers still owed. Shared between the
// transport (owned by the store) and the test, so the test can look after the store.
struct Wire {
    struct Call {
        HubRequest request;
        std::function<void(const HubResponse&)> done;
    };
    // A stream as the store opened it; the test makes it speak.
    struct StreamState {
        HubRequest request;
        HubTransport::StreamEvents events;
        bool dropped = false;

        void status(int code) {
            if (dropped) return;
            const auto call = events.onStatus;
            call(code);
        }
        void data(const QByteArray& chunk) {
            if (dropped) return;
            const auto call = events.onData;
            call(chunk);
        }
        void end(bool failed = false) {
            if (dropped) return;
            const auto call = events.onEnd;
            dropped = true;
            call(failed);
        }
    };

    bool transportAlive = true;
    QList<HubRequest> sent;
    QList<Call> pending;
    QList<std::shared_ptr<StreamState>> streams;

    // The requests sent whose path ends with the text.
    QList<HubRequest> sentTo(const QString& pathEnd) const {
        QList<HubRequest> out;
        for (const HubRequest& r : sent)
            if (r.url.path().endsWith(pathEnd)) out << r;
        return out;
    }
    int openStreams() const {
        int n = 0;
        for (const auto& s : streams)
            if (!s->dropped) ++n;
        return n;
    }
    std::shared_ptr<StreamState> lastStream() const { return streams.last(); }

    // Answers the first waiting request whose path ends with the text; false when none.
    bool answer(const QString& pathEnd, const HubResponse& response) {
        for (qsizetype i = 0; i < pending.size(); ++i) {
            if (!pending[i].request.url.path().endsWith(pathEnd)) continue;
            const Call call = pending.takeAt(i);
            if (transportAlive) call.done(response);
            return true;
        }
        return false;
    }
    // Answers every request waiting now (not those sent meanwhile) through the router.
    void answerAll(const std::function<HubResponse(const HubRequest&)>& router) {
        const QList<Call> calls = std::move(pending);
        pending.clear();
        for (const Call& call : calls)
            if (transportAlive) call.done(router(call.request));
    }
};

class FakeHubTransport final : public HubTransport {
public:
    explicit FakeHubTransport(std::shared_ptr<Wire> wire)
        : wire_(std::move(wire)) {}
    ~FakeHubTransport() override {
        wire_->transportAlive = false;
        for (const auto& stream : wire_->streams)
            stream->dropped = true;
    }

    void send(const HubRequest& request, std::function<void(const HubResponse&)> done) override {
        wire_->sent << request;
        wire_->pending << Wire::Call{request, std::move(done)};
    }

    std::unique_ptr<Stream> open(const HubRequest& request, StreamEvents events) override {
        wire_->sent << request;
        auto state = std::make_shared<Wire::StreamState>();
        state->request = request;
        state->events = std::move(events);
        wire_->streams << state;
        return std::make_unique<Handle>(state);
    }

private:
    struct Handle final : Stream {
        explicit Handle(std::shared_ptr<Wire::StreamState> state)
            : state(std::move(state)) {}
        ~Handle() override { state->dropped = true; }
        std::shared_ptr<Wire::StreamState> state;
    };

    std::shared_ptr<Wire> wire_;
};

} // namespace razu::test::hub
