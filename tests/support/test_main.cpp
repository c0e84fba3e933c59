// The main of every GoogleTest program of both trees. A test that skips
// for want of the third-party corpus makes the whole program end with
// kSkipExitCode (when nothing failed), so that CTest's summary lists the
// program as skipped instead of passed.
#include <gtest/gtest.h>

#include "test_files.h"

#include <cstdio>
#include <cstring>

namespace {

bool SkippedForTheCorpus(const testing::TestResult &result) {
    for (int i = 0; i < result.total_part_count(); ++i) {
        const testing::TestPartResult &part = result.GetTestPartResult(i);
        if (part.skipped() && std::strstr(part.message(), testing_support::kCorpusAbsent)) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (RUN_ALL_TESTS() != 0) return 1;
    const testing::UnitTest &unit = *testing::UnitTest::GetInstance();
    int skipped = 0;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &info = *suite.GetTestInfo(t);
            if (info.should_run() && SkippedForTheCorpus(*info.result())) {
                std::printf("skipped, %s: %s.%s\n", testing_support::kCorpusAbsent, suite.name(), info.name());
                ++skipped;
            }
        }
    }
    if (skipped == 0) return 0;
    std::printf("%d of %d tests skipped for want of the corpus; the others passed\n", skipped,
                unit.test_to_run_count());
    return testing_support::kSkipExitCode;
}
