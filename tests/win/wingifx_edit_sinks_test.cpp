// wingifx.dll's edits into its sinks under Wine: a file (an existing one
// refused or replaced whole, nothing left under the name when the edit
// fails), a seekable IStream and a callback give the same bytes.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>

#include <string>
#include <vector>

#include "animation_builder.h"
#include "test_files.h"
#include "wingifx.h"

namespace {

using testing_support::Bytes;
using testing_support::Row;
using testing_support::Widen;

// Runs one edit of a three-frame document into a callback, a file and a stream and compares the
// bytes, then checks what a refused, failed or successful edit does to an existing file.
// LoopAndDrop supplies the settings and Document the source. Collect gathers the callback's output
// by appending each piece to the Bytes passed as context, so the pieces may have any size; its 0
// reports success to the edit.
int WGX_API Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<Bytes *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

// The document borrows bytes, which must therefore outlive it: the destructor body closes doc
// before the members are destroyed. A copy would close the same doc twice, so tests keep one
// object in place.
struct Document {
    Bytes bytes = testing_support::Animation(3, 1, {Row(0, "012"), Row(1, "3", 1), Row(2, "1")}, 0);
    WgxDocument *doc = nullptr;
    Document() { EXPECT_EQ(WgxOpenMemory(bytes.data(), bytes.size(), WGX_MEMORY_BORROW, &doc), WGX_OK); }
    ~Document() { WgxCloseDocument(doc); }
};

// Frames 0 and 2 are listed and frame 1 is dropped by its absence; frame 0 also gets delay 7. The
// array is static because the returned settings only point to it.
WgxEditSettings LoopAndDrop(unsigned flags) {
    static const WgxEditFrame frames[2] = {{0, WGX_EDIT_SET_DELAY, 7, 0}, {2, 0, 0, 0}};
    WgxEditSettings s{};
    s.structSize = sizeof s;
    s.flags = WGX_EDIT_SET_LOOP | flags;
    s.repetitionCount = 4;
    s.frames = frames;
    s.frameCount = 2;
    return s;
}

TEST(EditSinks, FileStreamAndCallbackAgree) {
    Document d;
    const WgxEditSettings s = LoopAndDrop(0);
    Bytes viaCallback;
    ASSERT_EQ(WgxEditToCallback(d.doc, &s, Collect, &viaCallback, nullptr), WGX_OK);

    const std::string path = testing_support::TempPath("edit-sinks.gif");
    // Without WGX_WRITE_REPLACE a file left by an earlier run would make the edit fail.
    testing_support::RemoveFile(path);
    // Starts nonzero so that the 0 expected below must have been written by the call.
    DWORD error = 1;
    ASSERT_EQ(WgxEditToFileW(d.doc, &s, Widen(path).c_str(), &error), WGX_OK);
    EXPECT_EQ(error, 0u);
    Bytes viaFile;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &viaFile));
    EXPECT_EQ(viaFile, viaCallback);

    IStream *stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(WgxEditToStream(d.doc, &s, stream, &hr), WGX_OK);
    EXPECT_EQ(hr, S_OK);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    Bytes viaStream(static_cast<size_t>(stat.cbSize.QuadPart));
    LARGE_INTEGER zero{};
    // Reads start at the stream's current position, so it is moved back to the first byte after
    // the edit.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(viaStream.data(), static_cast<ULONG>(viaStream.size()), &read);
    stream->Release();
    EXPECT_EQ(viaStream, viaCallback);
    testing_support::RemoveFile(path);
}

// An existing file is refused without WGX_WRITE_REPLACE and replaced whole
// with it; an edit that fails leaves the old file as it was and no
// temporary beside it.
TEST(EditSinks, ExistingFilesAndFailures) {
    Document d;
    const std::string folder = testing_support::TempPath("edit-sinks");
    CreateDirectoryW(Widen(folder).c_str(), nullptr);
    const std::string path = folder + "\\old.gif";
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(testing_support::WriteFileBytes(path, old));
    WgxEditSettings s = LoopAndDrop(0);
    DWORD error = 0;
    EXPECT_EQ(WgxEditToFileW(d.doc, &s, Widen(path).c_str(), &error), WGX_IO_ERROR);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_EXISTS));
    Bytes now;
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &now));
    EXPECT_EQ(now, old);

    // A frame the document lacks: refused before anything is written.
    WgxEditFrame missing = {9, 0, 0, 0};
    // Replacement is allowed here, so the refusal comes from frame 9, not from the existing file.
    s = LoopAndDrop(WGX_WRITE_REPLACE);
    s.frames = &missing;
    s.frameCount = 1;
    EXPECT_EQ(WgxEditToFileW(d.doc, &s, Widen(path).c_str(), &error), WGX_FRAME_OUT_OF_RANGE);
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &now));
    EXPECT_EQ(now, old);

    s = LoopAndDrop(WGX_WRITE_REPLACE);
    EXPECT_EQ(WgxEditToFileW(d.doc, &s, Widen(path).c_str(), &error), WGX_OK);
    ASSERT_TRUE(testing_support::ReadFileBytes(path, &now));
    // The edited document borrows now, which must stay unchanged until that document is closed.
    WgxDocument *edited = nullptr;
    ASSERT_EQ(WgxOpenMemory(now.data(), now.size(), WGX_MEMORY_BORROW, &edited), WGX_OK);
    WgxDocumentInfo info{};
    info.structSize = sizeof info;
    WgxGetDocumentInfo(edited, &info);
    EXPECT_EQ(info.frameCount, 2u);
    EXPECT_EQ(info.repetitionCount, 4);
    WgxCloseDocument(edited);
    const std::vector<std::string> left = testing_support::ListFiles(folder, "");
    EXPECT_EQ(left.size(), 1u);
    // RemoveDirectoryW takes only an empty folder, so the file goes first.
    testing_support::RemoveFile(path);
    RemoveDirectoryW(Widen(folder).c_str());
}

}  // namespace
