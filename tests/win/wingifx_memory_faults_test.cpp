// Running out of memory inside wingifx.dll itself: the DLL's imports of
// the C run-time's heap (malloc, calloc, realloc: every block and object
// of the library, operator new included) and of movable memory
// (GlobalAlloc, GlobalReAlloc) and CreateDIBSection are pointed at
// counting stand-ins in this program, which fail one call at a time.
// Through each export that the native tests cannot reach (a file, a
// stream, the DIB outputs, the writer to a path and to a stream), every
// allocation fails in turn: the call answers WGX_NO_MEMORY (or succeeds),
// no block is left behind, no file is left on disk, and the process goes
// on. The DLL itself is the shipped one, unchanged.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "animation_builder.h"
#include "test_files.h"
#include "wingifx.h"

namespace {

using testing_support::FrameAt;
using testing_support::Widen;
using testing_support::WideString;

// The counts of the stand-ins: calls while armed, the call that fails, and
// the blocks the DLL holds (allocated, not yet freed).
long gCalls = 0;
long gFailAt = 0;
bool gArmed = false;
long gLive = 0;

bool Fails() { return gArmed && ++gCalls == gFailAt; }

void *(__cdecl *gMalloc)(size_t);
void *(__cdecl *gCalloc)(size_t, size_t);
void *(__cdecl *gRealloc)(void *, size_t);
void(__cdecl *gFree)(void *);
HGLOBAL(WINAPI *gGlobalAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI *gGlobalReAlloc)(HGLOBAL, SIZE_T, UINT);
HGLOBAL(WINAPI *gGlobalFree)(HGLOBAL);
HBITMAP(WINAPI *gCreateDIBSection)(HDC, const BITMAPINFO *, UINT, void **, HANDLE, DWORD);

void *__cdecl CountedMalloc(size_t size) {
    if (Fails()) return nullptr;
    void *block = gMalloc(size);
    gLive += block != nullptr;
    return block;
}
void *__cdecl CountedCalloc(size_t count, size_t size) {
    if (Fails()) return nullptr;
    void *block = gCalloc(count, size);
    gLive += block != nullptr;
    return block;
}
void *__cdecl CountedRealloc(void *block, size_t size) {
    if (Fails()) return nullptr;
    void *resized = gRealloc(block, size);
    if (!block) gLive += resized != nullptr;
    return resized;
}
void __cdecl CountedFree(void *block) {
    gLive -= block != nullptr;
    gFree(block);
}
HGLOBAL WINAPI CountedGlobalAlloc(UINT flags, SIZE_T size) {
    if (Fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HGLOBAL block = gGlobalAlloc(flags, size);
    gLive += block != nullptr;
    return block;
}
HGLOBAL WINAPI CountedGlobalReAlloc(HGLOBAL block, SIZE_T size, UINT flags) {
    if (Fails()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return gGlobalReAlloc(block, size, flags);
}
HGLOBAL WINAPI CountedGlobalFree(HGLOBAL block) {
    HGLOBAL result = gGlobalFree(block);
    gLive -= block != nullptr && result == nullptr;
    return result;
}
HBITMAP WINAPI CountedCreateDIBSection(HDC dc, const BITMAPINFO *info, UINT use, void **bits, HANDLE section,
                                       DWORD offset) {
    if (Fails()) return nullptr;
    HBITMAP bitmap = gCreateDIBSection(dc, info, use, bits, section, offset);
    gLive += bitmap != nullptr;
    return bitmap;
}

// Points module's import of dll!function at replacement; *original gets
// what it was. False when the module does not import it.
template <typename F>
bool Redirect(HMODULE module, const char *dll, const char *function, F replacement, F *original) {
    BYTE *base = reinterpret_cast<BYTE *>(module);
    const IMAGE_NT_HEADERS *nt =
        reinterpret_cast<const IMAGE_NT_HEADERS *>(base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); d->Name; ++d) {
        if (_stricmp(reinterpret_cast<const char *>(base + d->Name), dll) != 0) continue;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + d->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            *original = reinterpret_cast<F>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// Redirects the DLL's allocations once, for the whole program. The heap's
// four are always imported; of the others, those the DLL imports.
bool RedirectOnce() {
    static const bool done = [] {
        HMODULE dll = GetModuleHandleW(L"wingifx.dll");
        if (!dll) return false;
        Redirect(dll, "KERNEL32.dll", "GlobalAlloc", CountedGlobalAlloc, &gGlobalAlloc);
        Redirect(dll, "KERNEL32.dll", "GlobalReAlloc", CountedGlobalReAlloc, &gGlobalReAlloc);
        Redirect(dll, "KERNEL32.dll", "GlobalFree", CountedGlobalFree, &gGlobalFree);
        Redirect(dll, "GDI32.dll", "CreateDIBSection", CountedCreateDIBSection, &gCreateDIBSection);
        return Redirect(dll, "msvcrt.dll", "malloc", CountedMalloc, &gMalloc) &&
               Redirect(dll, "msvcrt.dll", "calloc", CountedCalloc, &gCalloc) &&
               Redirect(dll, "msvcrt.dll", "realloc", CountedRealloc, &gRealloc) &&
               Redirect(dll, "msvcrt.dll", "free", CountedFree, &gFree);
    }();
    return done;
}

// One export: setup (not failed), the call (each allocation of it failed
// in turn; it allocates nothing of its own), and the teardown of what it
// made, given its status. Blocks the call hands over (a DIB) are given
// back to the count by the teardown.
struct Entry {
    const char *name;
    std::function<void()> setup;
    std::function<WgxStatus()> call;
    std::function<void(WgxStatus)> teardown;
};

WgxStatus RunOnce(const Entry &e, long failAt) {
    if (e.setup) e.setup();
    gCalls = 0;
    gFailAt = failAt;
    gArmed = true;
    const WgxStatus status = e.call();
    gArmed = false;
    if (e.teardown) e.teardown(status);
    return status;
}

void EveryAllocationFailing(const Entry &e, const std::string &dir) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(RunOnce(e, 0), WGX_OK);
    const long calls = gCalls;
    EXPECT_GT(calls, 0);
    const std::vector<std::string> files = testing_support::ListFiles(dir, "");
    for (long nth = 1; nth <= calls; ++nth) {
        const long live = gLive;
        const WgxStatus status = RunOnce(e, nth);
        EXPECT_TRUE(status == WGX_OK || status == WGX_NO_MEMORY) << nth << " of " << calls << ": " << WgxStatusMessage(status);
        EXPECT_EQ(gLive, live) << "blocks left by allocation " << nth << " of " << calls;
        EXPECT_EQ(testing_support::ListFiles(dir, ""), files) << "files left by allocation " << nth << " of " << calls;
    }
    EXPECT_EQ(RunOnce(e, 0), WGX_OK) << "the same call after the failures";
}

// Frames that use a disposal to restore, a local table and transparency.
std::vector<uint8_t> Fixture() {
    testing_support::FixtureFrame local = testing_support::Row(0, "0123", 0, 1);
    local.local = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00};
    return testing_support::Animation(6, 3, {FrameAt(0, 0, 6, 3, std::string(18, '0'), 1), FrameAt(1, 1, 2, 2, "1212", 3), local},
                                      0);
}

IStream *StreamOver(const std::vector<uint8_t> &bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    IStream *stream = nullptr;
    CreateStreamOnHGlobal(block, TRUE, &stream);
    return stream;
}

class WingifxMemoryFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(RedirectOnce()) << "wingifx.dll's imports not found";
        dir_ = testing_support::TempPath("wingifx-memory-faults");
        CreateDirectoryW(Widen(dir_).c_str(), nullptr);
        gif_ = Fixture();
        input_ = dir_ + "\\in.gif";
        ASSERT_TRUE(testing_support::WriteFileBytes(input_, gif_));
    }
    void TearDown() override {
        for (const std::string &f : testing_support::ListFiles(dir_, "")) testing_support::RemoveFile(f);
        RemoveDirectoryW(Widen(dir_).c_str());
    }
    std::string dir_, input_;
    std::vector<uint8_t> gif_;
};

TEST_F(WingifxMemoryFaults, FileStreamAndDibOutputs) {
    const WideString path = Widen(input_);
    WgxDocument *doc = nullptr;
    WgxRenderer *renderer = nullptr;
    IStream *stream = nullptr;
    HBITMAP bitmap = nullptr;
    HGLOBAL dib = nullptr;
    auto close = [&](WgxStatus) {
        WgxDestroyRenderer(renderer);
        renderer = nullptr;
        WgxCloseDocument(doc);
        doc = nullptr;
        if (stream) stream->Release();
        stream = nullptr;
    };
    auto withRenderer = [&] {
        ASSERT_EQ(WgxOpenMemory(gif_.data(), gif_.size(), WGX_MEMORY_BORROW, &doc), WGX_OK);
        ASSERT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    };
    const Entry entries[] = {
        {"open a file and render from it", nullptr,
         [&] {
             DWORD error = 0;
             WgxStatus status = WgxOpenFileW(path.c_str(), &doc, &error);
             static uint8_t pixels[6 * 3 * 4];
             if (status == WGX_OK) status = WgxRenderDocumentFrame(doc, 2, pixels, 24, sizeof pixels);
             return status;
         },
         close},
        {"open a stream", [&] { stream = StreamOver(gif_); },
         [&] {
             HRESULT error = S_OK;
             return WgxOpenStream(stream, &doc, &error);
         },
         close},
        {"render to a DIB section", withRenderer, [&] { return WgxRenderFrameToDibSection(renderer, 2, &bitmap); },
         [&](WgxStatus status) {
             if (bitmap) DeleteObject(bitmap), --gLive;
             bitmap = nullptr;
             close(status);
         }},
        {"render to a packed DIB", withRenderer, [&] { return WgxRenderFrameToPackedDib(renderer, 2, &dib); },
         [&](WgxStatus status) {
             if (dib) GlobalFree(dib), --gLive;
             dib = nullptr;
             close(status);
         }},
    };
    for (const Entry &e : entries) EveryAllocationFailing(e, dir_);
}

TEST_F(WingifxMemoryFaults, WriterToAPathAndAStream) {
    const std::vector<std::vector<uint32_t>> frames = testing_support::WriterScreens(24, 20);
    const WgxWriterSettings settings = {sizeof settings, 24, 20, WGX_LOOP_FOREVER, 0, 128, 0};
    const WideString output = Widen(dir_ + "\\out.gif");
    WgxWriter *writer = nullptr;
    IStream *stream = nullptr;
    auto addAndFinish = [&](WgxStatus status) {
        const WgxFrameSettings frame = {sizeof frame, 5, WGX_DISPOSE_AUTO};
        for (size_t f = 0; f < frames.size() && status == WGX_OK; ++f)
            status = WgxAddFrameBgra(writer, frames[f].data(), 24, 20, 24 * 4, &frame);
        return status == WGX_OK ? WgxFinishWriter(writer) : status;
    };
    auto close = [&](WgxStatus status) {
        WgxCloseWriter(writer);
        writer = nullptr;
        if (stream) stream->Release();
        stream = nullptr;
        // A finished file goes; after a failure nothing may be there.
        if (status == WGX_OK) DeleteFileW(output.c_str());
    };
    const Entry entries[] = {
        {"writer to a path", nullptr,
         [&] {
             DWORD error = 0;
             return addAndFinish(WgxCreateWriterW(output.c_str(), &settings, &writer, &error));
         },
         close},
        {"writer to a stream", [&] { CreateStreamOnHGlobal(nullptr, TRUE, &stream); },
         [&] { return addAndFinish(WgxCreateWriterOnStream(stream, &settings, &writer)); }, close},
    };
    for (const Entry &e : entries) EveryAllocationFailing(e, dir_);
}

}  // namespace
