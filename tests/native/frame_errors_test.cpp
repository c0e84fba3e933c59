// The error exports, the version export and the ANSI forms' path copies,
// over the native stand-in.
#include <gtest/gtest.h>

#include "frame/thread_state.h"
#include "test_files.h"
#include "wingif.h"
#include "wingif_host.h"

#include <climits>
#include <cstring>
#include <string>

using testing_support::WideString;
using testing_support::Widen;

namespace {

// The messages as callers see them, the library's exact texts.
const char *const kExpectedMessages[] = {
    "Operation was successful.",
    "Not enough memory.",
    "Not G_READ or G_CREAT in OpenGifFile().",
    "Image data index is out of range.",
    "Strip index is out of range.",
    "Unexpected end of file in reading data.",
    "General I/O error in reading or writting.",
    "Pathname is longer than MAXPATH.",
    "File has not a valid GIF format.",
    "Error during compression or decompression.",
    "Color format is not supported.",
    "Too few color info.",
};

// Each char is widened by itself with no decoding, so the text must be plain ASCII.
std::u16string U16(const char *ascii) {
    std::u16string out;
    for (; *ascii; ++ascii) out += static_cast<char16_t>(*ascii);
    return out;
}

// Sets the calling thread's code to a value SetGifError refuses, as a
// line callback's own result does.
void ForceCode(int code) { GetThreadState()->errorCode = code; }

// The thread's code and the window log both outlive a test, so each test here starts with them
// reset; the order of the tests then does not matter.
class FrameErrors : public ::testing::Test {
protected:
    void SetUp() override {
        SetGifError(GIF_OK);
        host::ResetWindows();
    }
};

}  // namespace

TEST_F(FrameErrors, SetGifErrorKeepsOnlyKnownCodes) {
    struct Step {
        int set;
        int returned;  // the code before the call
        int after;
    };
    // Each row starts from the code the row before it left, so the order matters. In {12, 5, 5}
    // the value 12 is one past the last known code: the call returns the current 5 and leaves it
    // in place. A refused call thus returns the same value as an accepted one would.
    const Step steps[] = {
        {5, 0, 5}, {12, 5, 5}, {-1, 5, 5}, {INT_MIN, 5, 5}, {11, 5, 11}, {0, 11, 0}, {1000, 0, 0},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(s.returned, SetGifError(s.set)) << s.set;
        EXPECT_EQ(s.after, GifError()) << s.set;
    }
}

TEST_F(FrameErrors, MessagesIntoABufferFitAndStopAtTheirTerminator) {
    // The code is also the index into kExpectedMessages, so that table must keep the order of the
    // codes and have an entry for each.
    for (int code = 0; code <= GIF_ERR_FEW_COLORS; ++code) {
        char buffer[64];
        std::memset(buffer, 0x5A, sizeof buffer);
        EXPECT_EQ(buffer, GifErrorString(buffer, code));
        EXPECT_STREQ(kExpectedMessages[code], buffer) << code;
        size_t length = std::strlen(kExpectedMessages[code]);
        EXPECT_LT(length, static_cast<size_t>(GIF_ERROR_MESSAGE_SIZE)) << code;
        // The fill byte must survive just behind the terminator. "Not enough memory." has 18
        // characters, so its terminator is at index 18 and index 19 must still hold 0x5A.
        EXPECT_EQ(0x5A, buffer[length + 1]) << "wrote past the terminator for " << code;
    }
    // With its terminator this message takes 43 bytes, which a caller's buffer must be able to
    // hold.
    EXPECT_EQ(42u, std::strlen(kExpectedMessages[GIF_ERR_CODEC]));  // the longest
}

TEST_F(FrameErrors, UnknownCodeGivesTheThreadsMessageOrTheLibrarysOwn) {
    char buffer[GIF_ERROR_MESSAGE_SIZE];
    SetGifError(GIF_ERR_INDEX);
    // 12 and -1 lie just outside the known codes on either side; with all four values the text
    // comes from the thread's GIF_ERR_INDEX.
    for (int code : {99, 12, -1, INT_MAX}) {
        EXPECT_STREQ("Image data index is out of range.", GifErrorString(buffer, code)) << code;
    }
    ForceCode(1234);  // neither code is known
    EXPECT_STREQ(GIF_UNKNOWN_ERROR_MESSAGE, GifErrorString(buffer, 99));
    EXPECT_STREQ("Unknown error code.", buffer);
    EXPECT_EQ(1234, GifError());  // the message changes no code
    // The thread lives on after this test, so the forced code is not left behind.
    ForceCode(GIF_OK);
}

TEST_F(FrameErrors, NullBufferShowsTheBoxAndReturnsNull) {
    SetGifError(GIF_ERR_INDEX);
    // The three null-buffer calls take the three sources of text in turn: the code passed in, the
    // thread's code when 99 is unknown, and the fixed message when the thread's -7 is unknown too.
    // The log is checked in this order.
    EXPECT_EQ(nullptr, GifErrorString(nullptr, GIF_OK));
    EXPECT_EQ(nullptr, GifErrorString(nullptr, 99));
    ForceCode(-7);
    EXPECT_EQ(nullptr, GifErrorString(nullptr, 99));
    ForceCode(GIF_ERR_INDEX);
    const host::WindowLog &log = host::Windows();
    ASSERT_EQ(3u, log.messageBoxes.size());
    EXPECT_EQ(U16("Operation was successful."), log.messageBoxes[0]);
    EXPECT_EQ(U16("Image data index is out of range."), log.messageBoxes[1]);
    EXPECT_EQ(U16(GIF_UNKNOWN_ERROR_MESSAGE), log.messageBoxes[2]);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(U16("GIF error"), log.messageCaptions[i]);
        EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING | MB_OK), log.messageTypes[i]);
    }
    EXPECT_EQ(GIF_ERR_INDEX, GifError());
}

TEST_F(FrameErrors, QueriesLeaveAnEarlierFailuresCode) {
    HGLOBAL gif = OpenGifFileW(Widen(testing_support::TempPath("new.gif")).c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    // The failing open comes after the successful one, so GIF_ERR_EOF is the latest code when the
    // queries begin. They succeed and must still leave it alone.
    EXPECT_EQ(nullptr, OpenGifFileW(Widen(testing_support::TempPath("missing.gif")).c_str(), GIF_OPEN_READ));
    ASSERT_EQ(GIF_ERR_EOF, GifError());
    GifGlobalInfo info;
    EXPECT_EQ(1, GetGifGlobalInfo(gif, &info));
    char buffer[GIF_ERROR_MESSAGE_SIZE];
    GifErrorString(buffer, GIF_OK);
    GifErrorString(nullptr, 99);
    EXPECT_EQ(GIF_ERR_EOF, GifError());
    // Closed only after the code has been checked, so whatever the close does to it cannot affect
    // the result.
    EXPECT_EQ(1, CloseGifFile(gif));
}

TEST(FrameVersion, CopiesAsManyCharactersAsTheSizeAllows) {
    struct Case {
        int size;
        const char *expected;  // bytes written, terminator included when any
        size_t written;
    };
    // The text has 13 characters, so size 14 also takes the terminator, while size 13 copies the
    // text without one. Size 200 still stops after 14 bytes, and zero or negative sizes write
    // nothing.
    const Case cases[] = {
        {14, "Version 12.57", 14}, {200, "Version 12.57", 14}, {13, "Version 12.57", 13},
        {5, "Versi", 5},           {1, "V", 1},                {0, "", 0},
        {-1, "", 0},               {INT_MIN, "", 0},
    };
    for (const Case &c : cases) {
        char buffer[32];
        std::memset(buffer, 0x5A, sizeof buffer);
        GetToviGIFFVersion(buffer, c.size);
        // Compared by length, because the shortened copies have no terminator for a string
        // comparison to stop at.
        EXPECT_EQ(0, std::memcmp(buffer, c.expected, c.written)) << c.size;
        // Checks the whole rest of the buffer, so a stray write further on is caught as well as
        // one just past the copy.
        for (size_t i = c.written; i < sizeof buffer; ++i) {
            ASSERT_EQ(0x5A, buffer[i]) << "size " << c.size << " wrote byte " << i;
        }
    }
    GetToviGIFFVersion(nullptr, 14);  // no buffer: nothing to write
}

TEST_F(FrameErrors, AnsiPathsAreConvertedWholeAndMeasuredInWideCharacters) {
    std::string dir = testing_support::TempDir() + "/";
    // 100 two-byte characters: 200 bytes, but 100 wide characters and so
    // a path that fits.
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";
    std::string longUtf8 = dir + umlauts + ".gif";
    HGLOBAL gif = OpenGifFileA(longUtf8.c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif) << GifError();
    GifGlobalInfo info;
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &info));
    // The stored name must equal the full converted path, which shows that nothing was cut off on
    // the way through the ANSI form.
    EXPECT_EQ(Widen(longUtf8), WideString(info.fileName));
    EXPECT_EQ(1, CloseGifFile(gif));

    // 150 single-byte characters are refused, as by the wide form.
    std::string tooLong = dir + std::string(150 - dir.size(), 'a');
    ASSERT_EQ(150u, tooLong.size());
    EXPECT_EQ(nullptr, OpenGifFileA(tooLong.c_str(), GIF_OPEN_CREATE));
    EXPECT_EQ(GIF_ERR_PATH, GifError());
    // One character less than the refused path: 149 is the longest length that opens, 150 the
    // shortest that fails.
    std::string fits = tooLong.substr(0, 149);
    gif = OpenGifFileA(fits.c_str(), GIF_OPEN_CREATE);
    EXPECT_NE(nullptr, gif);
    CloseGifFile(gif);

    // A null path reaches the wide form as a null path.
    HGLOBAL fromWide = OpenGifFileW(nullptr, GIF_OPEN_READ);
    // Saved at once, since the ANSI call below sets the same thread's code. The two forms are
    // compared with each other, so the test does not fix which result a null path gives.
    int wideCode = GifError();
    HGLOBAL fromAnsi = OpenGifFileA(nullptr, GIF_OPEN_READ);
    EXPECT_EQ(fromWide == nullptr, fromAnsi == nullptr);
    EXPECT_EQ(wideCode, GifError());
    CloseGifFile(fromWide);
    CloseGifFile(fromAnsi);
}

TEST_F(FrameErrors, AnsiFormWithoutRoomForTheWideCopyFailsWithCode1) {
    std::string path = testing_support::TempPath("a.gif");
    HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_CREATE);
    ASSERT_NE(nullptr, gif);
    // Taken while gif is open, so its own blocks belong to the baseline and only what the failed
    // calls leave would show.
    long blocks = host::OutstandingBlocks();
    // Runs one call with its first runtime allocation failing. The code is reset beforehand, so
    // GIF_ERR_NO_MEMORY must come from this call and not from the one before, and the fault is
    // cleared before anything else runs.
    auto withoutCopy = [](auto call) {
        SetGifError(GIF_OK);
        host::FailRuntimeAllocation(1);
        auto result = call();
        host::ClearFaults();
        EXPECT_EQ(GIF_ERR_NO_MEMORY, GifError());
        return result;
    };
    // Each export has its own failure value: a null handle, -1 for the image count and 0 for the
    // change of file information. The helper passes the result through unchanged, so each can be
    // checked here.
    EXPECT_EQ(nullptr, withoutCopy([&] { return OpenGifFileA(path.c_str(), GIF_OPEN_CREATE); }));
    EXPECT_EQ(-1, withoutCopy([&] { return GetNumberOfImagesInGifFileA(path.c_str()); }));
    EXPECT_EQ(0, withoutCopy([&] { return ModiGifFileInfoA(gif, "other.gif"); }));
    EXPECT_EQ(blocks, host::OutstandingBlocks());
    GifGlobalInfo info;
    ASSERT_EQ(1, GetGifGlobalInfo(gif, &info));
    EXPECT_EQ(Widen(path), WideString(info.fileName));  // the failed rename changed nothing
    EXPECT_EQ(1, CloseGifFile(gif));
}
