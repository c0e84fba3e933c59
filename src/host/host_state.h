// Internals shared by the stand-in's files.
#pragma once

namespace host::detail {

enum class Fault { Allocation, Read, Write, SlotStore, RuntimeAllocation };
constexpr int kFaultKinds = 5;

// Counts a call of the operation and says whether it is the one to fail.
bool ShouldFail(Fault fault);

}  // namespace host::detail
