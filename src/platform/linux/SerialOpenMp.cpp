#include "platform/linux/SerialOpenMp.h"

#include <dlfcn.h>

#include <utility>

// GCC compiles `#pragma omp parallel` into a call of GOMP_parallel with the region's body as
// a function, and `#pragma omp parallel sections` into GOMP_parallel_sections, whose body
// asks GOMP_sections_next for section numbers (1 to the count, then 0) and ends with
// GOMP_sections_end_nowait. A program's own definitions of these take precedence over the
// runtime's for the libraries it loads; outside a scope each passes the call on to the next
// definition (the runtime's). A body run here sees no team: omp_get_num_threads() is 1 and
// omp_get_thread_num() 0, so a work-shared loop inside gives all its iterations to this
// thread, and barriers and work-sharing constructs inside it work as orphaned ones do.

namespace {

thread_local int scopes = 0;
thread_local unsigned long regionsRunHere = 0;

struct Sections {
    unsigned next = 1;
    unsigned count = 0;
};
// The `sections` region this thread runs by itself, if any: the innermost region it runs, so
// that inside a plain region run by itself it is none.
thread_local Sections* sections = nullptr;

// Makes `inner` the thread's sections until the region's body returns (or throws).
class Innermost {
public:
    explicit Innermost(Sections* inner)
        : outer_(std::exchange(sections, inner)) {}
    ~Innermost() { sections = outer_; }
    Innermost(const Innermost&) = delete;
    Innermost& operator=(const Innermost&) = delete;

private:
    Sections* const outer_;
};

template <typename F> F runtime(const char* name, const char* version) {
    return reinterpret_cast<F>(dlvsym(RTLD_NEXT, name, version));
}

} // namespace

namespace razu::platform {

SerialOpenMpScope::SerialOpenMpScope() {
    ++scopes;
}

SerialOpenMpScope::~SerialOpenMpScope() {
    --scopes;
}

unsigned long serialOpenMpRegionsOnThisThread() {
    return regionsRunHere;
}

} // namespace razu::platform

extern "C" {

__attribute__((visibility("default"))) void GOMP_parallel(void (*body)(void*), void* data,
                                                          unsigned threads, unsigned flags) {
    using Entry = void (*)(void (*)(void*), void*, unsigned, unsigned);
    static const auto next = runtime<Entry>("GOMP_parallel", "GOMP_4.0");
    if (scopes > 0 || !next) {
        ++regionsRunHere;
        const Innermost none(nullptr);
        return body(data);
    }
    next(body, data, threads, flags);
}

__attribute__((visibility("default"))) void GOMP_parallel_sections(void (*body)(void*), void* data,
                                                                   unsigned threads, unsigned count,
                                                                   unsigned flags) {
    using Entry = void (*)(void (*)(void*), void*, unsigned, unsigned, unsigned);
    static const auto next = runtime<Entry>("GOMP_parallel_sections", "GOMP_4.0");
    if (scopes > 0 || !next) {
        ++regionsRunHere;
        Sections own{1, count};
        const Innermost current(&own);
        return body(data);
    }
    next(body, data, threads, count, flags);
}

__attribute__((visibility("default"))) unsigned GOMP_sections_next() {
    using Entry = unsigned (*)();
    static const auto next = runtime<Entry>("GOMP_sections_next", "GOMP_1.0");
    if (Sections* const own = sections) return own->next <= own->count ? own->next++ : 0;
    return next ? next() : 0;
}

__attribute__((visibility("default"))) void GOMP_sections_end_nowait() {
    using Entry = void (*)();
    static const auto next = runtime<Entry>("GOMP_sections_end_nowait", "GOMP_1.0");
    if (sections || !next) return;
    next();
}

} // extern "C"
