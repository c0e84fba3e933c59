// Arbitrary bytes through the file API as an application calls it: write
// them to a file, open and index it, decode every image with a callback
// that checks each row, close. Every call must end with one of its
// documented codes and leave no block, lock or open file behind. The file
// is opened twice: just written (the open keeps nothing, each decode
// reads the file) and once dated an hour back (the open keeps the bytes
// where it may): both decode every image to the same rows and codes.
#include "fuzz_support.h"

using namespace fuzz_support;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = Folder().Path("input.gif");
    static const WideString widePath = Widen(path);
    WriteWhole(path, data, size);
    const Outstanding before;

    HGLOBAL fresh = OpenGifFileW(widePath.c_str(), GIF_OPEN_READ);
    const int freshCode = GifError();
    Require(testing_support::AgeFile(path), "cannot date the input back");
    HGLOBAL gif = OpenGifFileW(widePath.c_str(), GIF_OPEN_READ);
    const int openCode = GifError();
    Require((fresh != nullptr) == (gif != nullptr) && freshCode == openCode, "the two opens disagree", openCode);
    if (!gif) {
        // Nothing here allocates beyond the record, so only a short file
        // or a bad signature can refuse the open.
        Require(openCode == GIF_ERR_EOF || openCode == GIF_ERR_FORMAT, "open refused with an undocumented code", openCode);
        RequireNothingOutstanding(before);
        return 0;
    }
    Require(openCode == GIF_OK, "open succeeded with a non-zero code", openCode);

    GifGlobalInfo global{};
    Require(GetGifGlobalInfo(gif, &global) == 1, "GetGifGlobalInfo refused");
    Require(global.imageCount <= GIF_MAX_IMAGES, "more images than slots", global.imageCount);
    Require(GifError() == GIF_OK, "a query changed the code");

    static RowCheck check, freshCheck;
    for (int index = 0; index < global.imageCount; ++index) {
        Require(PrepareCheck(gif, index, &check), "an indexed image has no description", index);
        Require(PrepareCheck(fresh, index, &freshCheck), "an indexed image has no description", index);
        check.budget = freshCheck.budget = 8 << 20;  // bounds the time of one input, not what it covers
        check.keepRows = freshCheck.keepRows = true;
        BOOL decoded = DecodeGifImage(gif, index, &check, CheckRow, 0);
        int code = GifError();
        const BOOL freshDecoded = DecodeGifImage(fresh, index, &freshCheck, CheckRow, 0);
        Require(freshDecoded == decoded && GifError() == code && freshCheck.pixels == check.pixels,
                "the kept bytes and the file decode differently", index);
        if (decoded) {
            Require(code == GIF_OK, "decode succeeded with a non-zero code", code);
        } else {
            Require(code == GIF_ERR_EOF || code == GIF_ERR_CODEC, "decode failed with an undocumented code", code);
        }
        Require(host::OutstandingLocks() == 0, "decode left a block locked");
        Require(host::OpenFiles() == 0, "decode left the file open");
    }
    // One past the last image is refused without reading anything.
    Require(DecodeGifImage(gif, global.imageCount, &check, CheckRow, 0) == FALSE, "decode past the last image succeeded");
    Require(GifError() == GIF_ERR_INDEX, "decode past the last image: wrong code", GifError());

    Require(CloseGifFile(gif) == 1 && CloseGifFile(fresh) == 1, "CloseGifFile failed");
    RequireNothingOutstanding(before);
    return 0;
}
