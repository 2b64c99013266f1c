#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

namespace razu::test {

// Whether `holds` is true at every look, 50 ms apart, for `ms`; false at the first look it
// is not.
inline bool holdsThrough(const std::function<bool()>& holds, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!holds()) return false;
        QTest::qWait(50);
    }
    return holds();
}

} // namespace razu::test
