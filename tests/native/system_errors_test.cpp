// The system's error that an export leaves in GetLastError() when a file
// call fails: that of the first call that failed, whatever the library
// did after it (a walk released, a partial file deleted), with the
// library's own code as before; 0 after a success or a failure that is not
// the system's. GifError() leaves it as it is.
#include "decode_fixtures.h"
#include "encode_fixtures.h"

#include <functional>

namespace {

using decode_test::ImageShape;
using decode_test::OneImageFile;
using decode_test::WriteTemp;
using testing_support::Bytes;
using testing_support::LzwCompress;
using testing_support::Widen;

constexpr DWORD kStale = 0xBAD;   // left by an earlier call of the caller's

int WINAPI CountRow(BYTE *, int, void *context) {
    ++*static_cast<int *>(context);
    return 0;
}

// The thread's code and then the system's error, read right after a call.
struct Outcome {
    int code;
    DWORD error;
};

Outcome Now() {
    const int code = GifError();
    return {code, GetLastError()};
}

Bytes SmallGif() {
    ImageShape shape;
    shape.width = 4;
    shape.height = 4;
    return OneImageFile(shape, 8, LzwCompress(8, Bytes(16, 1)));
}

// What OpenGifFileW of path gave (the handle is closed again).
Outcome Open(const std::string &path) {
    HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
    const Outcome outcome = Now();
    CloseGifFile(gif);
    return outcome;
}

// Decodes image 0 of the file at path, prepared first (between the open
// and the decode).
Outcome Decode(const std::string &path, const std::function<void()> &prepare) {
    HGLOBAL gif = OpenGifFileW(Widen(path).c_str(), GIF_OPEN_READ);
    if (!gif) return {-1, 0};
    prepare();
    int rows = 0;
    DecodeGifImage(gif, 0, &rows, CountRow, 0);
    const Outcome outcome = Now();
    host::ClearFaults();
    CloseGifFile(gif);
    return outcome;
}

Outcome Encode(const std::string &path) {
    encode_test::Raster raster = encode_test::MakeRaster(16, 16, 8, encode_test::Content::kNoise);
    encode_test::RowSource source;
    source.raster = &raster;
    HGLOBAL gif = encode_test::Prepare(path, encode_test::Describe(16, 16, 8));
    EncodeGifImage(gif, 0, &source, encode_test::FillRow, 0);
    const Outcome outcome = Now();
    host::ClearFaults();
    CloseGifFile(gif);
    return outcome;
}

TEST(SystemErrors, EachFileFailureLeavesTheSystemsError) {
    const std::string good = WriteTemp("good.gif", SmallGif());
    const Bytes whole = SmallGif();
    const std::string cutHeader = WriteTemp("cut-header.gif", Bytes(whole.begin(), whole.begin() + 10));
    const std::string cutData = WriteTemp("cut-data.gif", Bytes(whole.begin(), whole.end() - 4));
    const std::string text = WriteTemp("text.gif", Bytes(20, 'x'));
    const std::string existing = WriteTemp("existing.gif", Bytes{'o', 'l', 'd'});
    const std::string gone = WriteTemp("gone.gif", whole);
    const std::string missing = testing_support::TempPath("missing.gif");
    const std::string noFolder = testing_support::TempPath("no-folder") + "/a.gif";
    const struct {
        const char *name;
        std::function<Outcome()> call;
        int code;
        DWORD error;
    } cases[] = {
        {"open a missing file", [&] { return Open(missing); }, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND},
        {"open in a missing folder", [&] { return Open(noFolder); }, GIF_ERR_EOF, ERROR_PATH_NOT_FOUND},
        {"open a device", [&] { return Open("/dev/null"); }, GIF_ERR_EOF, ERROR_INVALID_HANDLE},
        {"open a file held for writing", [&] {
             HANDLE writer = CreateFileW(Widen(good).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             const Outcome outcome = Open(good);
             CloseHandle(writer);
             return outcome;
         }, GIF_ERR_EOF, ERROR_SHARING_VIOLATION},
        {"open a file cut in its screen descriptor", [&] { return Open(cutHeader); }, GIF_ERR_EOF, ERROR_HANDLE_EOF},
        {"open with a failing read", [&] {
             host::FailRead(1);
             const Outcome outcome = Open(good);
             host::ClearFaults();
             return outcome;
         }, GIF_ERR_EOF, ERROR_READ_FAULT},
        {"open a file that is not a GIF", [&] { return Open(text); }, GIF_ERR_FORMAT, 0},
        {"OpenGifFileA of a missing file", [&] {
             HGLOBAL gif = OpenGifFileA(testing_support::TempPath("missing-a.gif").c_str(), GIF_OPEN_READ);
             const Outcome outcome = Now();
             CloseGifFile(gif);
             return outcome;
         }, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND},
        {"count the images of a missing file", [&] {
             GetNumberOfImagesInGifFileW(Widen(missing).c_str());
             return Now();
         }, GIF_ERR_EOF, ERROR_FILE_NOT_FOUND},
        {"decode a file removed since its open", [&] { return Decode(gone, [&] { testing_support::RemoveFile(gone); }); },
         GIF_ERR_EOF, ERROR_FILE_NOT_FOUND},
        {"decode with a failing read", [&] {
             // Written again after the open, so that the decode reads the
             // file, not the bytes an open may keep of an older file.
             return Decode(good, [&] {
                 testing_support::WriteFileBytes(good, whole);
                 host::FailRead(1);
             });
         }, GIF_ERR_EOF, ERROR_READ_FAULT},
        {"decode data cut short", [&] { return Decode(cutData, [] {}); }, GIF_ERR_EOF, ERROR_HANDLE_EOF},
        {"encode onto an existing file", [&] { return Encode(existing); }, GIF_ERR_EOF, ERROR_FILE_EXISTS},
        {"encode with a failing write", [&] {
             host::FailWrite(2);
             return Encode(testing_support::TempPath("write-fault.gif"));
         }, GIF_ERR_EOF, ERROR_WRITE_FAULT},
        {"open that succeeds", [&] { return Open(good); }, GIF_OK, 0},
        {"encode that succeeds", [&] { return Encode(testing_support::TempPath("written.gif")); }, GIF_OK, 0},
    };
    for (const auto &c : cases) {
        SetLastError(kStale);
        const Outcome outcome = c.call();
        EXPECT_EQ(outcome.code, c.code) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
    }
}

}  // namespace
