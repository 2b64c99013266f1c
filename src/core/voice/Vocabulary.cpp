#include "core/voice/Vocabulary.h"

#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/MainQueue.h"
#include "core/base/Text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace razu {

namespace {

// A word boundary is a neighbour that is neither a letter nor a number of any script.
const QString wordStart = QStringLiteral("(?<![\\p{L}\\p{N}])");
const QString wordEnd = QStringLiteral("(?![\\p{L}\\p{N}])");

// Lower case in composed form, so that texts that differ only in case or in how their
// accents are encoded compare equal.
QString comparable(const QString& text) {
    return text.toLower().normalized(QString::NormalizationForm_C);
}

} // namespace

VocabEntry VocabEntry::builtIn() {
    return {QStringLiteral("brisquel"), {QStringLiteral("brísquel"), QStringLiteral("briskel")}};
}

CompiledVocabulary::CompiledVocabulary(const QList<VocabEntry>& entries) {
    for (const VocabEntry& entry : entries) {
        const QString canonical = text::blankTrim(entry.canonical);
        if (canonical.isEmpty()) continue;
        const QString canonicalKey = comparable(canonical);
        for (const QString& rawVariant : entry.variants) {
            const QString variant = text::blankTrim(rawVariant);
            if (variant.isEmpty() || comparable(variant) == canonicalKey) continue;
            QRegularExpression regex(wordStart + QRegularExpression::escape(variant) + wordEnd,
                                     QRegularExpression::CaseInsensitiveOption);
            if (!regex.isValid()) continue;
            regex.optimize();
            rules.append({std::move(regex), canonical});
        }
    }
}

QString CompiledVocabulary::apply(const QString& text) const {
    if (rules.isEmpty() || text.isEmpty()) return text;
    QString current = text;
    for (const Rule& rule : rules) {
        // Spliced by hand so the canonical goes in as written: QString::replace reads
        // "\1" in a replacement as a back-reference whenever the pattern has that group.
        QRegularExpressionMatchIterator matches = rule.regex.globalMatch(current);
        if (!matches.hasNext()) continue;
        QString out;
        out.reserve(current.size());
        qsizetype copied = 0;
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            out += QStringView(current).mid(copied, match.capturedStart() - copied);
            out += rule.replacement;
            copied = match.capturedEnd();
        }
        out += QStringView(current).mid(copied);
        current = std::move(out);
    }
    return current;
}

VoiceVocabularyStore::VoiceVocabularyStore(const QString& directory)
    : url_(QDir(directory).filePath(QStringLiteral("vocabulary.json"))) {
    QString ignored;
    files::makePrivateDirectory(directory, &ignored);
}

QList<VocabEntry> VoiceVocabularyStore::load() {
    RAZU_ASSERT_MAIN_THREAD();
    if (cache_) return *cache_;
    std::optional<QList<VocabEntry>> entries;
    if (const std::optional<QByteArray> bytes = files::readFile(url_)) entries = decode(*bytes);
    cache_ = entries ? *entries : QList<VocabEntry>{VocabEntry::builtIn()};
    return *cache_;
}

void VoiceVocabularyStore::save(const QList<VocabEntry>& entries) {
    RAZU_ASSERT_MAIN_THREAD();
    cache_ = entries;
    compiledCache_.reset();
    QSaveFile file(url_);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(encode(entries));
    file.commit();
}

CompiledVocabulary VoiceVocabularyStore::compiled() {
    RAZU_ASSERT_MAIN_THREAD();
    if (!compiledCache_) compiledCache_ = CompiledVocabulary(load());
    return *compiledCache_;
}

QByteArray VoiceVocabularyStore::encode(const QList<VocabEntry>& entries) {
    QJsonArray array;
    for (const VocabEntry& entry : entries) {
        QJsonObject object;
        object.insert(QStringLiteral("canonical"), entry.canonical);
        object.insert(QStringLiteral("variants"), QJsonArray::fromStringList(entry.variants));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<VocabEntry>> VoiceVocabularyStore::decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QList<VocabEntry> entries;
    for (const QJsonValue& item : document.array()) {
        if (!item.isObject()) return std::nullopt;
        JsonReader reader(item.toObject());
        VocabEntry entry{reader.requiredString(QStringLiteral("canonical")), {}};
        const QJsonArray variants = reader.requiredArray(QStringLiteral("variants"));
        if (!reader.ok()) return std::nullopt;
        for (const QJsonValue& variant : variants) {
            if (!variant.isString()) return std::nullopt;
            entry.variants.append(variant.toString());
        }
        entries.append(std::move(entry));
    }
    return entries;
}

} // namespace razu
