// The export and import tables of the built wingif.dll (x86 or x64, as
// this program), read from the file itself: exactly the library's 34 names
// at their ordinals, undecorated, no other export, and imports from system
// DLLs only.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The exports applications link against, with their ordinals.
const std::map<std::string, WORD> kExpectedExports = {
    {"OpenGifFileA", 2},
    {"CloseGifFile", 3},
    {"DropGifImage", 4},
    {"GetGifGlobalInfo", 5},
    {"GetGifLocalInfo", 6},
    {"DefineGifGlobalInfo", 7},
    {"DefineGifLocalInfo", 8},
    {"ModiGifFileInfoA", 9},
    {"DecodeGifImage", 10},
    {"EncodeGifImage", 11},
    {"LoadGIFIntoBitmapA", 12},
    {"LoadGIFIntoDIBA", 13},
    {"SaveBitmapInGIFFormatA", 14},
    {"SaveDIBInGIFFormatA", 15},
    {"PutGIFToClipboardA", 16},
    {"SaveGIFFileFromClipboardA", 17},
    {"GifErrorString", 18},
    {"GifError", 19},
    {"SetGifError", 20},
    {"GetNumberOfImagesInGifFileA", 22},
    {"DllFlushGifLineDIB", 30},
    {"DllFillGifLineDIB", 31},
    {"GetDIBLine", 32},
    {"SetDIBLine", 33},
    {"GetToviGIFFVersion", 34},
    {"OpenGifFileW", 35},
    {"ModiGifFileInfoW", 36},
    {"LoadGIFIntoBitmapW", 37},
    {"LoadGIFIntoDIBW", 38},
    {"SaveBitmapInGIFFormatW", 39},
    {"SaveDIBInGIFFormatW", 40},
    {"PutGIFToClipboardW", 41},
    {"SaveGIFFileFromClipboardW", 42},
    {"GetNumberOfImagesInGifFileW", 43},
};

// Matched exactly against names that have been through Lower, so entries must be lower case and
// keep the .dll suffix.
const std::set<std::string> kSystemDlls = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll"};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The headers of this process's architecture, which the DLL it loads has.
using NtHeaders = IMAGE_NT_HEADERS;
#if defined(_WIN64)
constexpr WORD kMachine = IMAGE_FILE_MACHINE_AMD64;
#else
constexpr WORD kMachine = IMAGE_FILE_MACHINE_I386;
#endif

// The DLL file as bytes, with bounds-checked access by RVA.
class PeImage {
public:
    // A file that cannot be opened or read leaves bytes_ empty. The constructor reports nothing;
    // Parse then returns false at its first header lookup.
    explicit PeImage(const std::wstring &path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        bytes_.resize(GetFileSize(file, nullptr));
        DWORD done = 0;
        if (!ReadFile(file, bytes_.data(), static_cast<DWORD>(bytes_.size()), &done, nullptr)) done = 0;
        // Trimmed to what was really read, so the bounds checks in At never admit bytes that did
        // not come from the file.
        bytes_.resize(done);
        CloseHandle(file);
    }

    // Must return true before Nt or Directory is used, since both dereference nt_. Until the
    // section list is filled, AtRva finds nothing and returns null.
    bool Parse() {
        auto *dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return false;
        nt_ = At<NtHeaders>(dos->e_lfanew);
        if (!nt_ || nt_->Signature != IMAGE_NT_SIGNATURE) return false;
        // The section table follows the optional header, whose length the file header gives. With
        // e_lfanew 128, 24 bytes up to the optional header and a size of 224, it starts at 128 +
        // 24 + 224 = 376.
        size_t sections = dos->e_lfanew + offsetof(NtHeaders, OptionalHeader) + nt_->FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            auto *s = At<IMAGE_SECTION_HEADER>(sections + i * sizeof(IMAGE_SECTION_HEADER));
            if (!s) return false;
            sections_.push_back(*s);
        }
        return true;
    }

    const NtHeaders &Nt() const { return *nt_; }
    const IMAGE_DATA_DIRECTORY &Directory(int index) const { return nt_->OptionalHeader.DataDirectory[index]; }

    // The object at rva, or null when it is not wholly inside a section.
    template <typename T>
    const T *AtRva(DWORD rva, size_t count = 1) const {
        for (const auto &s : sections_) {
            DWORD size = std::max(s.SizeOfRawData, s.Misc.VirtualSize);
            // The first comparison keeps the unsigned subtraction from wrapping for an rva below
            // the section.
            if (rva >= s.VirtualAddress && rva - s.VirtualAddress < size) {
                // Turns a memory address into a file offset: in a section at RVA 0x1000 stored at
                // 0x400, RVA 0x1010 is read from offset 0x410. At then checks all count objects
                // against the end of the file.
                return At<T>(s.PointerToRawData + (rva - s.VirtualAddress), count);
            }
        }
        return nullptr;
    }

    std::string StringAt(DWORD rva) const {
        const char *p = AtRva<char>(rva);
        // A visible marker instead of a null pointer: it matches no expected name, so the
        // comparing test fails and prints it.
        if (!p) return "<bad rva>";
        const char *end = reinterpret_cast<const char *>(bytes_.data() + bytes_.size());
        // The search stops at the end of the file, so a string without a terminator cannot run
        // past the buffer.
        return std::string(p, std::find(p, end, '\0'));
    }

private:
    template <typename T>
    const T *At(size_t offset, size_t count = 1) const {
        // Testing offset first keeps the subtraction from wrapping. In a 100-byte file, one DWORD
        // at offset 96 fits, but two need 8 bytes where 4 remain, giving null.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T) * count) return nullptr;
        return reinterpret_cast<const T *>(bytes_.data() + offset);
    }

    std::vector<char> bytes_;
    // Points into bytes_ and owns nothing, so bytes_ must not be resized after Parse.
    const NtHeaders *nt_ = nullptr;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

// Loading the DLL by name lets the loader's own search choose the file, so the tables examined
// belong to the DLL a program here would get. Empty when it cannot be loaded.
std::wstring DllPath() {
    HMODULE module = LoadLibraryW(L"wingif.dll");
    if (!module) return L"";
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    FreeLibrary(module);
    return std::wstring(path, n);
}

class ExportsTable : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use image_
    // without checking it again.
    void SetUp() override {
        std::wstring path = DllPath();
        ASSERT_FALSE(path.empty()) << "wingif.dll not found";
        image_ = std::make_unique<PeImage>(path);
        ASSERT_TRUE(image_->Parse());
    }
    std::unique_ptr<PeImage> image_;
};

}  // namespace

TEST_F(ExportsTable, IsADllOfThisArchitecture) {
    EXPECT_EQ(kMachine, image_->Nt().FileHeader.Machine);
    EXPECT_TRUE(image_->Nt().FileHeader.Characteristics & IMAGE_FILE_DLL);
    // PE32 on x86, PE32+ on x64.
    EXPECT_EQ(IMAGE_NT_OPTIONAL_HDR_MAGIC, image_->Nt().OptionalHeader.Magic);
}

TEST_F(ExportsTable, ExactlyTheLibrarysNamesAtTheirOrdinals) {
    const IMAGE_DATA_DIRECTORY &dir = image_->Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    auto *exports = image_->AtRva<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    ASSERT_NE(nullptr, exports);
    EXPECT_EQ("wingif.dll", Lower(image_->StringAt(exports->Name)));
    auto *functions = image_->AtRva<DWORD>(exports->AddressOfFunctions, exports->NumberOfFunctions);
    auto *names = image_->AtRva<DWORD>(exports->AddressOfNames, exports->NumberOfNames);
    // Runs parallel to names: entry i holds the index into functions for name i, not yet the
    // ordinal.
    auto *nameOrdinals = image_->AtRva<WORD>(exports->AddressOfNameOrdinals, exports->NumberOfNames);
    ASSERT_TRUE(functions && names && nameOrdinals);

    std::map<std::string, WORD> found;
    std::set<DWORD> namedSlots;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        std::string name = image_->StringAt(names[i]);
        WORD slot = nameOrdinals[i];
        // Fatal, because slot indexes functions below.
        ASSERT_LT(slot, exports->NumberOfFunctions) << name;
        // The ordinal is the slot plus the table's base: with base 2, slot 3 is ordinal 5. emplace
        // refuses a name already present, which exposes duplicates.
        EXPECT_TRUE(found.emplace(name, static_cast<WORD>(exports->Base + slot)).second) << "twice: " << name;
        namedSlots.insert(slot);
        DWORD rva = functions[slot];
        // Code, not a forwarder string inside the export directory.
        EXPECT_FALSE(rva >= dir.VirtualAddress && rva < dir.VirtualAddress + dir.Size) << name << " is forwarded";
        // On x86, stdcall decoration adds an @ and the argument size, and C++ mangling starts with
        // a question mark.
        EXPECT_EQ(std::string::npos, name.find_first_of("@?")) << "decorated: " << name;
        EXPECT_NE('_', name[0]) << "decorated: " << name;
    }
    // Comparing whole maps catches a lost name, an extra name and a changed ordinal alike.
    EXPECT_EQ(kExpectedExports, found);
    // No entry without a name (an export by ordinal only).
    for (DWORD slot = 0; slot < exports->NumberOfFunctions; ++slot) {
        // Zero entries are gaps in the numbering, such as 21 and 23 to 29 in the expected list,
        // and are allowed.
        if (functions[slot] != 0) EXPECT_TRUE(namedSlots.count(slot)) << "unnamed export at ordinal " << exports->Base + slot;
    }
}

TEST_F(ExportsTable, ImportsComeFromSystemDllsOnly) {
    const IMAGE_DATA_DIRECTORY &dir = image_->Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    std::set<std::string> dlls;
    for (DWORD offset = 0;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        auto *descriptor = image_->AtRva<IMAGE_IMPORT_DESCRIPTOR>(dir.VirtualAddress + offset);
        // Also ends the otherwise unbounded loop if the table runs out before its terminator.
        ASSERT_NE(nullptr, descriptor);
        if (descriptor->Name == 0) break;
        dlls.insert(Lower(image_->StringAt(descriptor->Name)));
    }
    for (const std::string &dll : dlls) EXPECT_TRUE(kSystemDlls.count(dll)) << "imports from " << dll;
    // Guards against an empty import table, which would pass the loop above without checking
    // anything.
    EXPECT_TRUE(dlls.count("kernel32.dll"));
    // Delay-loaded DLLs are listed in a directory of their own, which the walk above does not
    // visit.
    EXPECT_EQ(0u, image_->Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).Size) << "delay-loaded imports";
}
