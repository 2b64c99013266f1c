#pragma once

#include <QByteArray>

namespace razu::test {

// Sets (or, given nullptr, unsets) an environment variable and puts the old state back
// when the scope ends.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value)
        : name_(name)
        , had_(qEnvironmentVariableIsSet(name))
        , old_(qgetenv(name)) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvOverride() {
        if (had_)
            qputenv(name_.constData(), old_);
        else
            qunsetenv(name_.constData());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    QByteArray name_;
    bool had_;
    QByteArray old_;
};

} // namespace razu::test
