// Running out of memory never ends the process: through each entry of the
// companion library (opening from memory; renderers, rendering, views and
// index decodes; the writer to a callback, to memory and to a file, its
// frames and its finish), every allocation fails in turn, one kind at a
// time: the stand-in's movable blocks, the run-time heap (every ByteBlock
// and PodArray) and operator new, counted here. Each call answers
// WGX_NO_MEMORY (or succeeds: not every allocation is needed), leaves no
// block, lock or file behind (LeakSanitizer checks operator new's at exit),
// and the next call works. (That the DLLs hold no throwing operator new,
// no standard container and no exception machinery is checked on the DLLs
// themselves: tests/win/wingifx.cmake.)
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "animation_builder.h"
#include "host_outstanding.h"
#include "test_files.h"
#include "wingif_host.h"
#include "wingifx.h"
#include "wingifx/api_writer.h"

namespace {

// The library's operator new (the non-throwing one), counted while an
// entry runs (armed) and failed at a call. The others are replaced too, so
// that every delete matches its new.
std::atomic<bool> gArmed{false};
std::atomic<long> gNothrowNewCalls{0};
std::atomic<long> gFailNothrowNewAt{0};

void *NothrowNew(size_t size) {
    if (gArmed && ++gNothrowNewCalls == gFailNothrowNewAt) return nullptr;
    return malloc(size ? size : 1);
}

void *ThrowingNew(size_t size) {
    void *block = malloc(size ? size : 1);
    if (!block) abort();
    return block;
}

}  // namespace

void *operator new(size_t size, const std::nothrow_t &) noexcept { return NothrowNew(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return NothrowNew(size); }
void *operator new(size_t size) { return ThrowingNew(size); }
void *operator new[](size_t size) { return ThrowingNew(size); }
void operator delete(void *block) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }

namespace {

using testing_support::FrameAt;
using testing_support::Row;

// A kind of allocation: how to fail its nth call from now, and its calls.
struct Kind {
    const char *name;
    void (*fail)(long nth);
    long (*calls)();
};

void FailNothrowNew(long nth) {
    gNothrowNewCalls = 0;
    gFailNothrowNewAt = nth;
}
long NothrowNewCalls() { return gNothrowNewCalls; }

const Kind kKinds[] = {
    {"movable block", host::FailAllocation, host::AllocationCalls},
    {"run-time heap", host::FailRuntimeAllocation, host::RuntimeAllocationCalls},
    {"operator new", FailNothrowNew, NothrowNewCalls},
};

void Disarm() {
    host::ClearFaults();
    gFailNothrowNewAt = 0;
    gArmed = false;
}

// What the stand-in holds, and the files of a folder.
struct Holdings {
    explicit Holdings(const std::string &dir) : dir(dir), runtimeBlocks(host::OutstandingRuntimeBlocks()) {
        if (!dir.empty()) files = testing_support::ListFiles(dir, "");
    }
    std::string Leftover() const {
        std::string out = outstanding.Leftover();
        if (host::OutstandingRuntimeBlocks() != runtimeBlocks)
            out += " run-time blocks " + std::to_string(runtimeBlocks) + " -> " + std::to_string(host::OutstandingRuntimeBlocks());
        if (!dir.empty() && testing_support::ListFiles(dir, "") != files) out += " files in the folder changed";
        return out;
    }
    std::string dir;
    testing_support::Outstanding outstanding;
    long runtimeBlocks;
    std::vector<std::string> files;
};

// One entry: setup (not failed), the call (each allocation of it failed in
// turn), and the teardown of what the call made, given its status. The
// call makes no allocation of its own beside the library's.
struct Entry {
    const char *name;
    std::function<void()> setup;
    std::function<WgxStatus()> call;
    std::function<void(WgxStatus)> teardown;
    std::string dir;   // a folder that must hold the same files after a failure
};

WgxStatus RunOnce(const Entry &e, const Kind *kind, long nth) {
    if (e.setup) e.setup();
    gArmed = true;
    if (kind) kind->fail(nth);
    const WgxStatus status = e.call();
    Disarm();
    if (e.teardown) e.teardown(status);
    return status;
}

void EveryAllocationFailing(const Entry &e) {
    SCOPED_TRACE(e.name);
    // A first run makes what lives on between calls (the thread's coding
    // scratch); then the holdings before a call are those after it.
    ASSERT_EQ(RunOnce(e, nullptr, 0), WGX_OK);
    for (const Kind &kind : kKinds) {
        if (e.setup) e.setup();
        const long before = kind.calls();
        gArmed = true;
        const WgxStatus status = e.call();
        Disarm();
        const long calls = kind.calls() - before;
        if (e.teardown) e.teardown(status);
        ASSERT_EQ(status, WGX_OK);
        for (long nth = 1; nth <= calls; ++nth) {
            const Holdings holdings(e.dir);
            const WgxStatus status = RunOnce(e, &kind, nth);
            EXPECT_TRUE(status == WGX_OK || status == WGX_NO_MEMORY)
                << kind.name << " " << nth << " of " << calls << ": " << WgxStatusMessage(status);
            EXPECT_EQ(holdings.Leftover(), "") << kind.name << " " << nth << " of " << calls;
        }
        // The process goes on: the same call works again.
        EXPECT_EQ(RunOnce(e, nullptr, 0), WGX_OK) << kind.name;
    }
}

// Three frames: a disposal that restores (the renderer saves the area), a
// local table, transparency.
std::vector<uint8_t> Fixture() {
    testing_support::FixtureFrame local = Row(0, "0123", 0, 1);
    local.local = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00};
    return testing_support::Animation(6, 3, {FrameAt(0, 0, 6, 3, std::string(18, '0'), 1), FrameAt(1, 1, 2, 2, "1212", 3), local}, 0);
}

const std::vector<uint8_t> &FixtureBytes() {
    static const std::vector<uint8_t> bytes = Fixture();
    return bytes;
}

TEST(WingifxMemoryFaults, OpenAndRender) {
    const std::vector<uint8_t> &gif = FixtureBytes();
    WgxDocument *doc = nullptr;
    WgxRenderer *renderer = nullptr;
    std::vector<uint8_t> pixels(6 * 3 * 4);
    auto open = [&] { EXPECT_EQ(WgxOpenMemory(gif.data(), gif.size(), WGX_MEMORY_BORROW, &doc), WGX_OK); };
    auto close = [&](WgxStatus) {
        WgxDestroyRenderer(renderer);
        renderer = nullptr;
        WgxCloseDocument(doc);
        doc = nullptr;
    };
    auto openWithRenderer = [&] {
        open();
        EXPECT_EQ(WgxCreateRenderer(doc, &renderer), WGX_OK);
    };
    const Entry entries[] = {
        {"open from borrowed memory", nullptr, [&] { return WgxOpenMemory(gif.data(), gif.size(), WGX_MEMORY_BORROW, &doc); }, close},
        {"open from copied memory", nullptr, [&] { return WgxOpenMemory(gif.data(), gif.size(), WGX_MEMORY_COPY, &doc); }, close},
        {"create a renderer", open, [&] { return WgxCreateRenderer(doc, &renderer); }, close},
        {"render every frame in order, then a jump back", openWithRenderer,
         [&] {
             for (unsigned f : {0u, 1u, 2u, 1u}) {
                 const WgxStatus s = WgxRenderFrame(renderer, f, pixels.data(), 24, pixels.size());
                 if (s != WGX_OK) return s;
             }
             return WGX_OK;
         },
         close},
        {"render a view", openWithRenderer,
         [&] {
             const void *view = nullptr;
             ptrdiff_t stride = 0;
             return WgxRenderFrameView(renderer, 2, &view, &stride);
         },
         close},
        {"render a document's frame", open, [&] { return WgxRenderDocumentFrame(doc, 2, pixels.data(), 24, pixels.size()); }, close},
        {"decode a frame's indices", open, [&] { return WgxDecodeFrameIndices(doc, 1, pixels.data(), 2, pixels.size()); }, close},
    };
    for (const Entry &e : entries) EveryAllocationFailing(e);
}

int WGX_API Discard(void *, const void *, size_t) { return 0; }

const std::vector<std::vector<uint32_t>> kWriterFrames = testing_support::WriterScreens(24, 20);

// The writer's whole life after its sink: create, three frames, finish.
WgxStatus WriteFrames(wingif::wingifx::ByteSink *sink, unsigned flags, WgxWriter **writer) {
    const WgxWriterSettings s = {sizeof s, 24, 20, WGX_LOOP_FOREVER, 0, 128, flags};
    WgxStatus status = WgxCreateWriterOnSink(sink, &s, writer);
    const WgxFrameSettings frame = {sizeof frame, 5, WGX_DISPOSE_AUTO};
    for (size_t f = 0; f < kWriterFrames.size() && status == WGX_OK; ++f)
        status = WgxAddFrameBgra(*writer, kWriterFrames[f].data(), 24, 20, 24 * 4, &frame);
    return status == WGX_OK ? WgxFinishWriter(*writer) : status;
}

class WingifxWriterMemoryFaults : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testing_support::TempPath("writer-memory-faults");
        ASSERT_EQ(mkdir(dir_.c_str(), 0755), 0);
        path_ = testing_support::Widen(dir_ + "/out.gif");
    }
    void TearDown() override {
        for (const std::string &f : testing_support::ListFiles(dir_, "")) testing_support::RemoveFile(f);
        rmdir(dir_.c_str());
    }
    std::string dir_;
    testing_support::WideString path_;
};

TEST_F(WingifxWriterMemoryFaults, CallbackMemoryAndFile) {
    using wingif::wingifx::CallbackSink;
    using wingif::wingifx::FileCreate;
    using wingif::wingifx::FileSink;
    using wingif::wingifx::MemorySink;
    WgxWriter *writer = nullptr;
    auto close = [&](WgxStatus) {
        WgxCloseWriter(writer);
        writer = nullptr;
    };
    // A finished file is removed; after a failure nothing may be there.
    auto closeAndRemove = [&](WgxStatus status) {
        close(status);
        if (status == WGX_OK) testing_support::RemoveFile(dir_ + "/out.gif");
    };
    auto onCallback = [&](unsigned flags) {
        return [&writer, flags] {
            CallbackSink *sink = new (std::nothrow) CallbackSink(Discard, nullptr);
            return sink ? WriteFrames(sink, flags, &writer) : WGX_NO_MEMORY;
        };
    };
    const Entry entries[] = {
        {"writer to a callback", nullptr, onCallback(0), close, dir_},
        {"writer to a callback, dithered", nullptr, onCallback(WGX_WRITE_DITHER), close, dir_},
        {"writer to memory", nullptr,
         [&] {
             MemorySink *sink = new (std::nothrow) MemorySink();
             return sink ? WriteFrames(sink, 0, &writer) : WGX_NO_MEMORY;
         },
         close, dir_},
        {"writer to a file", nullptr,
         [&] {
             FileSink *sink = new (std::nothrow) FileSink();
             if (!sink) return WGX_NO_MEMORY;
             const wingif::wingifx::WriteStatus opened = sink->Open(path_.c_str(), FileCreate::kNew);
             if (opened != wingif::wingifx::WriteStatus::kOk) {
                 delete sink;
                 return opened == wingif::wingifx::WriteStatus::kNoMemory ? WGX_NO_MEMORY : WGX_IO_ERROR;
             }
             return WriteFrames(sink, 0, &writer);
         },
         closeAndRemove, dir_},
    };
    for (const Entry &e : entries) EveryAllocationFailing(e);
}

}  // namespace
