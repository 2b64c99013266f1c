#pragma once

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace razu::test {

// The kernel refuses most of another user's or a non-dumpable process's /proc folder to a
// reader that may not trace it; root may, through CAP_SYS_PTRACE. A test that needs the
// refusal while it runs as root takes that capability out of the calling thread's effective
// set (the threads it starts afterwards inherit the set) and puts it back at the end. Without
// it a reader may only look into processes whose capabilities it holds itself, so the
// capability also leaves the set every program started from here on may have, for good: the
// test's other processes then stay readable, as an ordinary user's are to that user.
// Nothing changes for a reader without it.
class WithoutPtraceCapability {
public:
    WithoutPtraceCapability() {
        if (!get() || !(data_[index].effective & bit)) return;
        ::prctl(PR_CAPBSET_DROP, CAP_SYS_PTRACE, 0, 0, 0);
        data_[index].effective &= ~bit;
        dropped_ = set();
    }
    ~WithoutPtraceCapability() {
        if (!dropped_) return;
        data_[index].effective |= bit;
        set();
    }
    WithoutPtraceCapability(const WithoutPtraceCapability&) = delete;
    WithoutPtraceCapability& operator=(const WithoutPtraceCapability&) = delete;

private:
    static constexpr unsigned index = CAP_SYS_PTRACE / 32;
    static constexpr __u32 bit = 1u << (CAP_SYS_PTRACE % 32);

    bool get() { return ::syscall(SYS_capget, &header_, data_) == 0; }
    bool set() { return ::syscall(SYS_capset, &header_, data_) == 0; }

    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data_[2]{};
    bool dropped_ = false;
};

} // namespace razu::test
