#include "platform/linux/SerialOpenMp.h"

#include <QtTest>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using razu::platform::SerialOpenMpScope;

// What GCC's OpenMP code calls for `#pragma omp parallel` and `#pragma omp parallel
// sections`; the text engine's library calls these.
extern "C" {
void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags);
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count,
                            unsigned flags);
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}

namespace {

// The runtime's own functions, looked up as the engine's library finds them.
int runtimeCall(const char* name) {
    const auto function = reinterpret_cast<int (*)()>(dlsym(RTLD_DEFAULT, name));
    return function ? function() : -1;
}

struct Run {
    std::mutex mutex;
    std::vector<std::thread::id> threads; // one entry per pass of a region's body
    std::vector<int> teamSizes;           // omp_get_num_threads() in each pass
    std::vector<unsigned> sections;       // section numbers, in the order they ran
    std::vector<std::thread::id> sectionThreads;
};

void regionBody(void* data) {
    auto& run = *static_cast<Run*>(data);
    const int team = runtimeCall("omp_get_num_threads");
    std::lock_guard lock(run.mutex);
    run.threads.push_back(std::this_thread::get_id());
    run.teamSizes.push_back(team);
}

void recordSection(Run& run, unsigned section) {
    std::lock_guard lock(run.mutex);
    run.sections.push_back(section);
    run.sectionThreads.push_back(std::this_thread::get_id());
}

// As GCC lays out a `parallel sections` body: take section numbers until 0, then end.
void sectionsBody(void* data) {
    auto& run = *static_cast<Run*>(data);
    for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next())
        recordSection(run, section);
    GOMP_sections_end_nowait();
}

// The same, opening a parallel region of its own in its second section.
void nestingBody(void* data) {
    auto& run = *static_cast<Run*>(data);
    for (unsigned section = GOMP_sections_next(); section != 0; section = GOMP_sections_next()) {
        recordSection(run, section);
        if (section == 2) GOMP_parallel(regionBody, data, 4, 0);
    }
    GOMP_sections_end_nowait();
}

} // namespace

class TestSerialOpenMp : public QObject {
    Q_OBJECT

private slots:
    void regionsInTheScopeRunOnceOnTheCallingThread() {
        const SerialOpenMpScope serial;
        const auto self = std::this_thread::get_id();
        const unsigned long counted = razu::platform::serialOpenMpRegionsOnThisThread();

        Run region;
        GOMP_parallel(regionBody, &region, 4, 0);
        QCOMPARE(region.threads, std::vector<std::thread::id>{self});
        QCOMPARE(region.teamSizes, std::vector<int>{1});

        Run sections;
        GOMP_parallel_sections(sectionsBody, &sections, 4, 4, 0);
        QCOMPARE(sections.sections, (std::vector<unsigned>{1, 2, 3, 4}));
        QVERIFY(std::all_of(sections.sectionThreads.begin(), sections.sectionThreads.end(),
                            [&](std::thread::id id) { return id == self; }));

        // A region inside a section, and sections after it, keep their own numbering.
        Run nested;
        GOMP_parallel_sections(nestingBody, &nested, 4, 3, 0);
        QCOMPARE(nested.sections, (std::vector<unsigned>{1, 2, 3}));
        QCOMPARE(nested.threads, std::vector<std::thread::id>{self});

        Run none;
        GOMP_parallel_sections(sectionsBody, &none, 4, 0, 0);
        QVERIFY(none.sections.empty());
        // Every region run here counts, the nested one too.
        QCOMPARE(razu::platform::serialOpenMpRegionsOnThisThread() - counted, 5ul);
    }

    void regionsOutsideTheScopeGetTheRuntimesTeams() {
        if (runtimeCall("omp_get_thread_limit") < 2)
            QSKIP("the OpenMP runtime is limited to one thread here (OMP_THREAD_LIMIT)");
        struct Outside {
            Run region, sections;
        };
        const auto outside = [](Outside& runs) {
            GOMP_parallel(regionBody, &runs.region, 2, 0);
            GOMP_parallel_sections(sectionsBody, &runs.sections, 3, 5, 0);
        };
        const auto check = [](Outside& runs) {
            QCOMPARE(runs.region.teamSizes, (std::vector<int>{2, 2}));
            std::sort(runs.region.threads.begin(), runs.region.threads.end());
            QVERIFY(std::adjacent_find(runs.region.threads.begin(), runs.region.threads.end()) ==
                    runs.region.threads.end());
            std::sort(runs.sections.sections.begin(), runs.sections.sections.end());
            QCOMPARE(runs.sections.sections, (std::vector<unsigned>{1, 2, 3, 4, 5}));
        };
        Outside here;
        const unsigned long counted = razu::platform::serialOpenMpRegionsOnThisThread();
        outside(here);
        check(here);
        QCOMPARE(razu::platform::serialOpenMpRegionsOnThisThread(), counted);
        if (QTest::currentTestFailed()) return;

        // Another thread while this one is in a scope: the scope is this thread's alone.
        const SerialOpenMpScope serial;
        Outside there;
        std::thread other([&] { outside(there); });
        other.join();
        check(there);
    }
};

QTEST_GUILESS_MAIN(TestSerialOpenMp)
#include "TestSerialOpenMp.moc"
