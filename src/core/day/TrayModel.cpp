#include "core/day/TrayModel.h"

#include "core/base/Text.h"

#include "core/base/Json.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace razu {
namespace {

const QString boardKind = QStringLiteral("board");
const QString projectKind = QStringLiteral("project");
constexpr qsizetype recentLimit = 4;

// The service sends no counts near the ends of the range; should it ever, the sums and
// differences stick at the end instead of wrapping round.
qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

qint64 saturatingSub(qint64 a, qint64 b) {
    qint64 difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
}

// A list whose elements must all decode; one bad element empties the whole list.
template <typename T> QList<T> allOrNothingList(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) return {};
    QList<T> items;
    for (const QJsonValue& element : value.toArray()) {
        auto item = T::fromJson(element);
        if (!item) return {};
        items.append(std::move(*item));
    }
    return items;
}

template <typename T>
QMap<QString, T> allOrNothingMap(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isObject()) return {};
    const QJsonObject members = value.toObject();
    QMap<QString, T> map;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        auto item = T::fromJson(it.value());
        if (!item) return {};
        map.insert(it.key(), std::move(*item));
    }
    return map;
}

struct IndexedBoard {
    QString title;
    QString url;
};

} // namespace

std::optional<TrayPayload::Listener> TrayPayload::Listener::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonReader reader(value.toObject());
    Listener listener;
    listener.scopeKind = reader.requiredString(QStringLiteral("scopeKind"));
    listener.scope = reader.requiredString(QStringLiteral("scope"));
    listener.branch = reader.optionalString(QStringLiteral("branch"));
    listener.session = reader.requiredString(QStringLiteral("session"));
    if (!reader.ok()) return std::nullopt;
    return listener;
}

std::optional<TrayPayload::Board> TrayPayload::Board::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonReader reader(value.toObject());
    Board board;
    board.slug = reader.requiredString(QStringLiteral("slug"));
    board.title = reader.requiredString(QStringLiteral("title"));
    board.url = reader.requiredString(QStringLiteral("url"));
    board.project = reader.optionalString(QStringLiteral("project"));
    if (!reader.ok()) return std::nullopt;
    return board;
}

std::optional<TrayPayload::WorkCounts> TrayPayload::WorkCounts::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonReader reader(value.toObject());
    WorkCounts counts;
    counts.open = reader.requiredInt(QStringLiteral("open"));
    counts.inReview = reader.requiredInt(QStringLiteral("inReview"));
    if (!reader.ok()) return std::nullopt;
    return counts;
}

std::optional<TrayPayload::QuestionCounts>
TrayPayload::QuestionCounts::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    JsonReader reader(value.toObject());
    QuestionCounts counts;
    counts.open = reader.requiredInt(QStringLiteral("open"));
    counts.staged = reader.requiredInt(QStringLiteral("staged"));
    if (!reader.ok()) return std::nullopt;
    return counts;
}

TrayPayload TrayPayload::fromJson(const QJsonObject& object) {
    TrayPayload payload;
    payload.listeners = allOrNothingList<Listener>(object, QStringLiteral("listeners"));
    payload.boards = allOrNothingList<Board>(object, QStringLiteral("boards"));
    payload.work = allOrNothingMap<WorkCounts>(object, QStringLiteral("work"));
    payload.questions = allOrNothingMap<QuestionCounts>(object, QStringLiteral("questions"));
    return payload;
}

std::optional<TrayPayload> TrayPayload::decode(const QByteArray& body, QString* error) {
    const auto object = parseJsonObject(body, error);
    if (!object) return std::nullopt;
    return fromJson(*object);
}

QString MyTurnIncrease::notificationTitle() const {
    return title;
}

QString MyTurnIncrease::notificationBody() const {
    QStringList parts;
    if (questions >= 1) {
        parts.append(QString::number(questions) + QStringLiteral(" question") +
                     (questions == 1 ? QString() : QStringLiteral("s")));
    }
    if (review >= 1) parts.append(QString::number(review) + QStringLiteral(" to review"));
    return QStringLiteral("Your turn \u2014 ") + parts.join(QStringLiteral(" \u00B7 "));
}

QString TrayState::normHost(const QString& host) {
    QString name = text::blankTrim(host).toLower();
    const QString local = QStringLiteral(".local");
    if (name.endsWith(local)) name.chop(local.size());
    return name;
}

TrayState TrayState::assemble(const QString& base, const QString& me, const TrayPayload& payload) {
    // Boards by slug, in the service's order. A repeated slug takes the later title and
    // address but keeps its first place, so no board is offered twice.
    QMap<QString, IndexedBoard> index;
    QStringList slugs;
    for (const TrayPayload::Board& board : payload.boards) {
        if (board.slug.isEmpty()) continue;
        const QString title = board.title.isEmpty() ? board.slug : board.title;
        if (!index.contains(board.slug)) slugs.append(board.slug);
        index.insert(board.slug, {title, board.url});
    }

    TrayState state;
    QSet<QString> listenedBoards;
    for (const TrayPayload::Listener& listener : payload.listeners) {
        const qsizetype colon = listener.session.lastIndexOf(QLatin1Char(':'));
        const QString host = normHost(colon < 0 ? listener.session : listener.session.left(colon));
        if (host != me) continue;

        if (listener.scopeKind == boardKind) {
            const QString& slug = listener.scope;
            if (slug.isEmpty() || listenedBoards.contains(slug)) continue;
            listenedBoards.insert(slug);
            TrayBoardRow row{boardKind, slug, base + QStringLiteral("/boards/") + slug};
            if (const auto it = index.constFind(slug); it != index.constEnd()) {
                row.title = it->title;
                row.url = it->url;
            }
            const TrayPayload::WorkCounts work = payload.work.value(slug);
            const TrayPayload::QuestionCounts questions = payload.questions.value(slug);
            row.work = work.open;
            row.review = work.inReview;
            row.questions = questions.open;
            row.staged = questions.staged;
            state.listening.append(row);
        } else if (listener.scopeKind == projectKind) {
            const QString title =
                listener.branch && !listener.branch->isEmpty()
                    ? listener.scope + QStringLiteral(" \u00B7 ") + *listener.branch
                    : listener.scope + QStringLiteral(" (project)");
            state.listening.append(TrayBoardRow{projectKind, title, base});
        }
    }

    QSet<QString> listenedURLs;
    for (const TrayBoardRow& row : state.listening)
        listenedURLs.insert(row.url);
    for (const QString& slug : slugs) {
        if (state.recent.size() >= recentLimit) break;
        const IndexedBoard& board = index[slug];
        if (listenedURLs.contains(board.url)) continue;
        state.recent.append(TrayBoardRow{boardKind, board.title, board.url});
    }
    return state;
}

qint64 TrayState::myTurn() const {
    qint64 total = 0;
    for (const TrayBoardRow& row : listening)
        total = saturatingAdd(total, saturatingAdd(row.questions, row.review));
    return total;
}

QMap<QString, MyTurn> TrayState::myTurnByURL() const {
    QMap<QString, MyTurn> map;
    for (const TrayBoardRow& row : listening) {
        if (!map.contains(row.url)) map.insert(row.url, MyTurn{row.questions, row.review});
    }
    return map;
}

QList<MyTurnIncrease> TrayState::myTurnIncreases(const QMap<QString, MyTurn>& prev,
                                                 const QList<TrayBoardRow>& cur) {
    QList<MyTurnIncrease> increases;
    for (const TrayBoardRow& row : cur) {
        const MyTurn before = prev.value(row.url);
        const qint64 dq = saturatingSub(row.questions, before.questions);
        const qint64 dr = saturatingSub(row.review, before.review);
        if (dq >= 1 || dr >= 1)
            increases.append(MyTurnIncrease{row.title, row.url, std::max<qint64>(dq, 0),
                                            std::max<qint64>(dr, 0)});
    }
    return increases;
}

} // namespace razu
