#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace razu {

class Defaults;

// Where a promoted meeting is filed as a task: a project, optionally inside a workspace,
// both by slug. Its text form is "workspace/project" or "project" alone.
struct PromoteTarget {
    std::optional<QString> workspace;
    QString project;

    // The user-defaults key of the remembered target; the value stored is its label.
    static constexpr QStringView key = u"promoteTarget";

    // Reads "project" or "workspace/project". White space at both ends is dropped; inner
    // white space, an empty slug or any other use of "/" gives nothing. Slugs are kept as
    // typed (letter case included).
    static std::optional<PromoteTarget> parse(const QString& text);

    // The text form, which parse() reads back to the same target.
    QString label() const;
    // The fields of the promote request's JSON object: "project", and "workspace" when
    // there is one.
    QMap<QString, QString> body() const;

    // The target remembered under key; nothing when none is stored or it does not parse.
    static std::optional<PromoteTarget> remembered(const Defaults& defaults);
    // Stores the label under key, so remembered() gives this target back.
    void remember(Defaults& defaults) const;

    bool operator==(const PromoteTarget& other) const = default;

private:
    // An empty workspace is no workspace, so label and body agree with what parse reads.
    bool hasWorkspace() const { return workspace && !workspace->isEmpty(); }
};

// What the arguments of the "/promote" palette command mean, given the remembered target.
class PromoteVerb {
public:
    enum class Kind {
        promote,     // into target(); remember() says it came from the arguments
        needsTarget, // no argument and nothing remembered
        invalid,     // an argument that is not a target
    };

    static constexpr QStringView needsTargetHint =
        u"/promote workspace/project \u2014 where should the meeting task land?";
    static constexpr QStringView invalidHint =
        u"/promote workspace/project \u2014 slugs only, one slash";

    static PromoteVerb promote(PromoteTarget target, bool remember) {
        return PromoteVerb(Kind::promote, std::move(target), remember);
    }
    static PromoteVerb needsTarget() { return PromoteVerb(Kind::needsTarget); }
    static PromoteVerb invalid() { return PromoteVerb(Kind::invalid); }

    // A non-empty argument is the whole answer: when it is not a target the verb is
    // invalid, never the remembered target. Only an empty one falls back on remembered.
    static PromoteVerb resolve(const QString& args, const std::optional<PromoteTarget>& remembered);

    Kind kind() const { return kind_; }
    // The target for promote, nothing otherwise.
    const std::optional<PromoteTarget>& target() const { return target_; }
    // Whether the target is to be remembered as the new default (promote only).
    bool remember() const { return remember_; }

    bool operator==(const PromoteVerb& other) const = default;

private:
    explicit PromoteVerb(Kind kind, std::optional<PromoteTarget> target = std::nullopt,
                         bool remember = false)
        : kind_(kind)
        , target_(std::move(target))
        , remember_(remember) {}

    Kind kind_;
    std::optional<PromoteTarget> target_;
    bool remember_;
};

} // namespace razu
