// Fault injection and call counters of the stand-in.
#include <windows.h>
#include "wingif_host.h"
#include "host_state.h"

#include <atomic>

namespace {

struct Counter {
    std::atomic<long> calls{0};
    std::atomic<long> failAt{0};  // absolute call number to fail, 0 none
};

Counter gCounters[host::detail::kFaultKinds];

Counter &Of(host::detail::Fault f) { return gCounters[static_cast<int>(f)]; }

void Arm(host::detail::Fault f, long nth) {
    Counter &c = Of(f);
    // The count is relative to now: after 5 calls, nth 2 stores 7, so the next call passes and the
    // one after it fails. Zero or a negative nth disarms the fault.
    c.failAt = nth > 0 ? c.calls.load() + nth : 0;
}

// Each thread has its own value, as with the system's last error.
thread_local DWORD tLastError = 0;

}  // namespace

namespace host::detail {

bool ShouldFail(Fault fault) {
    Counter &c = Of(fault);
    // The increment is atomic, so threads calling at once get different numbers and only one can
    // match failAt.
    long n = ++c.calls;
    long at = c.failAt.load();
    if (at != 0 && n == at) {
        // A fault fires once; later calls succeed until it is armed again.
        c.failAt = 0;
        return true;
    }
    return false;
}

}  // namespace host::detail

namespace host {

void FailAllocation(long nth) { Arm(detail::Fault::Allocation, nth); }
void FailRead(long nth) { Arm(detail::Fault::Read, nth); }
void FailWrite(long nth) { Arm(detail::Fault::Write, nth); }
void FailSlotStore(long nth) { Arm(detail::Fault::SlotStore, nth); }
void FailRuntimeAllocation(long nth) { Arm(detail::Fault::RuntimeAllocation, nth); }
void ClearFaults() {
    // The call counts keep running, since Arm adds to them.
    for (auto &c : gCounters) c.failAt = 0;
}
// The totals include calls that were made to fail.
long AllocationCalls() { return Of(detail::Fault::Allocation).calls; }
long ReadCalls() { return Of(detail::Fault::Read).calls; }
long WriteCalls() { return Of(detail::Fault::Write).calls; }
long RuntimeAllocationCalls() { return Of(detail::Fault::RuntimeAllocation).calls; }

}  // namespace host

extern "C" DWORD WINAPI GetLastError(void) { return tLastError; }
extern "C" void WINAPI SetLastError(DWORD code) { tLastError = code; }
