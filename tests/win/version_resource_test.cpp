// What installers and Explorer read from the shipped binaries: a version
// resource in the DLL and the tools that carries the library's own version,
// and the viewer's manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include "wingif.h"

#include <string>

namespace {

// Checks the version resources and the manifest embedded in binaries that sit beside the running
// test executable. LibraryVersion asks the library at run time, and the parameterised test holds
// each named file's numeric and text version fields against that answer, so a resource that was
// not updated with the library fails. BinDir returns the folder with its trailing separator, so a
// file name can be appended directly. The manifest test maps the viewer as data and searches its
// manifest text for exact fragments.
std::wstring BinDir() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, n);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1);
}

// The library's version as GetToviGIFFVersion gives it ("Version 12.57"),
// without the word.
std::wstring LibraryVersion() {
    char text[32] = {};
    GetToviGIFFVersion(text, sizeof text);
    std::string s(text);
    const std::string word = "Version ";
    // A text without the prefix, even a shorter one, compares unequal and stays whole.
    if (s.compare(0, word.size(), word) == 0) s.erase(0, word.size());
    return std::wstring(s.begin(), s.end());
}

class VersionResource : public ::testing::TestWithParam<const wchar_t *> {};

TEST_P(VersionResource, CarriesTheLibrarysVersionAndNames) {
    const std::wstring name = GetParam();
    const std::wstring path = BinDir() + name;
    DWORD ignored = 0;
    // A size of 0 means failure, and the assertion must stop there: the later calls take the
    // address of the block's first byte.
    DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_NE(0u, size) << "no version resource in " << std::string(name.begin(), name.end());
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, &block[0]));

    // VerQueryValueW hands back pointers into block, so block must stay alive and unchanged while
    // fixed or a string value is read.
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(&block[0], L"\\", reinterpret_cast<void **>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    const std::wstring version = LibraryVersion();
    const size_t dot = version.find(L'.');
    ASSERT_NE(std::wstring::npos, dot);
    const DWORD major = std::stoul(version.substr(0, dot)), minor = std::stoul(version.substr(dot + 1));
    // The major number fills the high word: 12.57 gives 0x000C0039.
    EXPECT_EQ(MAKELONG(minor, major), fixed->dwFileVersionMS);
    EXPECT_EQ(0u, fixed->dwFileVersionLS);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    // The length test keeps size() - 4 from wrapping on a short name.
    const bool isDll = name.size() > 4 && name.compare(name.size() - 4, 4, L".dll") == 0;
    EXPECT_EQ(isDll ? DWORD(VFT_DLL) : DWORD(VFT_APP), fixed->dwFileType);

    auto text = [&](const wchar_t *key) {
        std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        wchar_t *value = nullptr;
        UINT chars = 0;
        // A missing key becomes an empty string, so the checks below fail on it instead of reading
        // a null pointer.
        if (!VerQueryValueW(&block[0], query.c_str(), reinterpret_cast<void **>(&value), &chars) || !value) return std::wstring();
        return std::wstring(value);
    };
    EXPECT_EQ(version, text(L"FileVersion"));
    EXPECT_EQ(version, text(L"ProductVersion"));
    EXPECT_EQ(L"wingif", text(L"ProductName"));
    EXPECT_FALSE(text(L"CompanyName").empty());
    EXPECT_FALSE(text(L"FileDescription").empty());
    EXPECT_EQ(name, text(L"OriginalFilename"));
}

INSTANTIATE_TEST_SUITE_P(ShippedBinaries, VersionResource,
                         ::testing::Values(L"wingif.dll", L"wingif-cli.exe", L"wingif-view.exe"));
// Built beside them for scripts/wingif-cli.sh, not shipped: the same rule.
INSTANTIATE_TEST_SUITE_P(SessionTools, VersionResource, ::testing::Values(L"wingif-session-keeper.exe"));

TEST(ViewerManifest, AsksForCommonControls6AndPerMonitorDpiAwareness) {
    const std::wstring path = BinDir() + L"wingif-view.exe";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module);
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(nullptr, resource) << "no manifest";
    HGLOBAL loaded = LoadResource(module, resource);
    const char *bytes = static_cast<const char *>(LockResource(loaded));
    ASSERT_NE(nullptr, bytes);
    // The length comes from SizeofResource because the bytes need not end in a zero. They go away
    // with the module, so they are copied before FreeLibrary.
    const std::string manifest(bytes, SizeofResource(module, resource));
    FreeLibrary(module);
    EXPECT_NE(std::string::npos, manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""));
    EXPECT_NE(std::string::npos, manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2"));
    EXPECT_NE(std::string::npos, manifest.find(">true/pm</dpiAware>"));
}

}  // namespace
