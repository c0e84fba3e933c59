// Files and paths for tests in both trees: a fresh temporary folder per
// test program, wide paths, and whole-file reads and writes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

using WideString = std::basic_string<WCHAR>;
using Bytes = std::vector<uint8_t>;

WideString Widen(const std::string &utf8);      // UTF-8 to UTF-16
std::string Narrow(const WideString &wide);      // UTF-16 to UTF-8

// A folder of this test program's own, created on first use.
std::string TempDir();
// A path in it that does not exist yet ("name" is made unique).
std::string TempPath(const std::string &name);

bool WriteFileBytes(const std::string &path, const Bytes &bytes);
bool ReadFileBytes(const std::string &path, Bytes *bytes);
bool FileExists(const std::string &path);
void RemoveFile(const std::string &path);
// Sets the file's last-write time an hour back: the library keeps in
// memory only files that were not written in the last seconds.
bool AgeFile(const std::string &path);

// Folder of the third-party corpus (../shared/corpus), or "" when absent.
std::string CorpusDir();

// What a test says when it skips for want of the corpus. The test main
// looks for it and then ends with kSkipExitCode, which CTest registers as
// the program's SKIP_RETURN_CODE: the program shows as skipped, not passed.
constexpr char kCorpusAbsent[] = "third-party corpus absent";
constexpr int kSkipExitCode = 77;
// Every regular file under dir (recursively) whose name ends in suffix
// (in any case), sorted.
std::vector<std::string> ListFiles(const std::string &dir, const std::string &suffix);

}  // namespace testing_support

// Declares `dir` as the corpus folder, or skips the test when there is none.
#define WINGIF_REQUIRE_CORPUS(dir)                        \
    const std::string dir = ::testing_support::CorpusDir(); \
    if (dir.empty()) GTEST_SKIP() << ::testing_support::kCorpusAbsent
