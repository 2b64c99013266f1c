#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace razu {

// One correction: the spelling a transcript must show and the ways the recogniser
// tends to write it instead.
struct VocabEntry {
    QString canonical;
    QStringList variants;

    const QString& id() const { return canonical; }

    // The entry used whenever no vocabulary file can be read.
    static VocabEntry builtIn();

    friend bool operator==(const VocabEntry&, const VocabEntry&) = default;
};

// The rules compiled from a vocabulary. Immutable once built and holding nothing of the
// entries, so it may be applied on any thread.
struct CompiledVocabulary {
    struct Rule {
        QRegularExpression regex;
        // Inserted literally: "$1" or a backslash in it mean nothing to the replacement.
        QString replacement;
    };

    QList<Rule> rules;

    CompiledVocabulary() = default;
    explicit CompiledVocabulary(const QList<VocabEntry>& entries);

    // The text with every rule applied in order, each over the output of the one before.
    QString apply(const QString& text) const;
};

// The user's correction vocabulary and its file, "vocabulary.json" in the folder given at
// construction. Caches what it loaded and the rules compiled from it; save is the only
// writer of the file and the only thing that invalidates the cache. Main thread only.
class VoiceVocabularyStore {
public:
    // Creates the folder when it is missing (failures are ignored: loading then falls back
    // to the built-in entry and saving keeps the entries in memory).
    explicit VoiceVocabularyStore(const QString& directory);

    VoiceVocabularyStore(const VoiceVocabularyStore&) = delete;
    VoiceVocabularyStore& operator=(const VoiceVocabularyStore&) = delete;

    const QString& url() const { return url_; }

    // The cached entries, else the file's, else the built-in entry (never written by this).
    QList<VocabEntry> load();
    // Replaces the cache, drops the compiled rules and writes the file atomically; a
    // failed write is ignored.
    void save(const QList<VocabEntry>& entries);
    // The cached rules, else the rules compiled from load()'s entries.
    CompiledVocabulary compiled();

    // The file's bytes for a list of entries, and the entries in a file's bytes (nothing
    // when the bytes are not a vocabulary).
    static QByteArray encode(const QList<VocabEntry>& entries);
    static std::optional<QList<VocabEntry>> decode(const QByteArray& bytes);

private:
    QString url_;
    std::optional<QList<VocabEntry>> cache_;
    std::optional<CompiledVocabulary> compiledCache_;
};

} // namespace razu
