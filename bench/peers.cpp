// The peer libraries of the benches, kept apart from wingif.h, whose
// GifErrorString has the same name as giflib's.
#include "peers.h"

#include <cgif.h>
#include <gif_lib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <cstring>

namespace bench_peers {

namespace {
// ---- giflib --------------------------------------------------------------

struct MemoryReader {
    // Borrowed from the caller of GiflibDecode, so the vector has to outlive the GifFileType that
    // reads through it.
    const Bytes *bytes;
    // Offset of the next unread byte. ReadFromMemory advances it by no more than what remains, so
    // it never passes bytes->size() and the subtraction there cannot wrap.
    size_t at;
};

// giflib hands the reader back through UserData, the first argument of DGifOpen. Near the end the
// copy is cut to what is left: with 10 bytes remaining, a request for 256 copies and returns 10,
// and the next returns 0. giflib takes a short count as a read error, which is how truncated data
// ends a decode.
int ReadFromMemory(GifFileType *gif, GifByteType *buffer, int size) {
    MemoryReader *reader = static_cast<MemoryReader *>(gif->UserData);
    size_t n = std::min(static_cast<size_t>(size), reader->bytes->size() - reader->at);
    memcpy(buffer, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

// Returns the full size because giflib compares it with the size it passed and takes a difference
// as a write error. The vector behind UserData must stay in place until EGifCloseFile, which still
// writes through here.
int WriteToMemory(GifFileType *gif, const GifByteType *data, int size) {
    static_cast<Bytes *>(gif->UserData)->insert(static_cast<Bytes *>(gif->UserData)->end(), data, data + size);
    return size;
}

}  // namespace

// Decodes the first image with DGifGetLine into rows (file order); false
// on any error.
bool GiflibDecode(const Bytes &bytes, Bytes *rows) {
    MemoryReader reader{&bytes, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadFromMemory, &error);
    if (!gif) return false;
    bool ok = false;
    GifRecordType type;
    // Each record has to be read to its end before the next type can be asked for. ok stays false
    // until an image descriptor has been read, so a file of extensions alone returns false.
    while (DGifGetRecordType(gif, &type) == GIF_OK) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            int width = gif->Image.Width, height = gif->Image.Height;
            rows->resize(static_cast<size_t>(width) * height);
            ok = true;
            // Stops at the first line that fails. rows keeps its full size then, so its contents
            // count only when the result is true.
            for (int y = 0; y < height && ok; ++y)
                ok = DGifGetLine(gif, rows->data() + static_cast<size_t>(y) * width, width) == GIF_OK;
            break;
        }
        // Extensions are read and dropped. DGifGetExtensionNext sets ext to null at the block
        // terminator, which ends the inner loop with the input at the next record.
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK) {}
        } else if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// Encodes rows with EGifPutLine into memory; the whole file, and in
// *imageBytes the code size byte, sub-blocks and terminator.
Bytes GiflibEncode(const Bytes &indices, int width, int height, int bitsPerPixel, size_t *imageBytes) {
    Bytes out;
    // Only a starting capacity, half a byte per pixel plus 1 KiB: 640 x 480 reserves 154,624
    // bytes, and larger output makes the vector grow.
    out.reserve(indices.size() / 2 + 1024);
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteToMemory, &error);
    // GifMakeMapObject accepts only powers of two, which the shift guarantees: 4 bits give 16
    // entries.
    int colors = 1 << bitsPerPixel;
    ColorMapObject *map = GifMakeMapObject(colors, nullptr);
    for (int i = 0; i < colors; ++i) map->Colors[i] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(i)};
    EGifPutScreenDesc(gif, width, height, bitsPerPixel, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    // Taken once the screen descriptor, colour table and image descriptor are out, so none of them
    // is counted. The difference is formed before EGifCloseFile adds the trailer, which keeps that
    // out too.
    size_t start = out.size();
    for (int y = 0; y < height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType *>(indices.data() + static_cast<size_t>(y) * width), width);
    *imageBytes = out.size() - start;
    EGifCloseFile(gif, &error);
    // EGifPutScreenDesc made its own copy of the map, so this one still belongs to the function
    // and is freed apart from gif.
    GifFreeMapObject(map);
    return out;
}

// All frames share one 256-entry grey table, since each image descriptor passes a null local map.
// Every frame must hold at least width * height bytes.
Bytes GiflibEncodeFrames(const std::vector<Bytes> &frames, int width, int height) {
    Bytes out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteToMemory, &error);
    ColorMapObject *map = GifMakeMapObject(256, nullptr);
    for (int i = 0; i < 256; ++i) map->Colors[i] = GifColorType{uint8_t(i), uint8_t(i), uint8_t(i)};
    // Has to come before EGifPutScreenDesc, which writes the version stamp; graphic control
    // extensions belong to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    for (const Bytes &frame : frames) {
        // A graphic control extension before each frame, as animations have.
        const GifByteType control[4] = {0x04, 4, 0, 0};
        // The delay is stored low byte first, so the bytes 4, 0 mean 4 hundredths of a second.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof control, control);
        EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
        for (int y = 0; y < height; ++y)
            EGifPutLine(gif, const_cast<GifPixelType *>(frame.data() + static_cast<size_t>(y) * width), width);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Unlike GiflibDecode, this reuses one line buffer for the whole file, so afterwards *rows holds
// only the last line decoded.
size_t GiflibDecodeFile(const std::string &path, Bytes *rows) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return 0;
    size_t pixels = 0;
    bool ok = true;
    GifRecordType type;
    while (ok && DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) { ok = false; break; }
            const int width = gif->Image.Width, height = gif->Image.Height;
            // Grows to the widest image met and never shrinks, so later images of that width or
            // less cause no allocation.
            if (rows->size() < static_cast<size_t>(width)) rows->resize(width);
            for (int y = 0; y < height && ok; ++y) ok = DGifGetLine(gif, rows->data(), width) == GIF_OK;
            // Added even when a line has failed, which does no harm because ok is then false and
            // the result is 0.
            pixels += static_cast<size_t>(width) * height;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) { ok = false; break; }
            while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK) {}
        }
    }
    DGifCloseFile(gif, &error);
    return ok ? pixels : 0;
}

int GiflibWalkFile(const std::string &path) {
    int error = 0;
    GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return -1;
    int images = 0;
    GifRecordType type;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            int codeSize;
            GifByteType *block;
            // Fetches the raw code blocks in place of DGifGetLine, so no LZW decoding takes place;
            // block becomes null at the terminator.
            if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) break;
            while (block && DGifGetCodeNext(gif, &block) == GIF_OK) {}
            ++images;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType *ext;
            if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
            while (ext && DGifGetExtensionNext(gif, &ext) == GIF_OK) {}
        }
    }
    DGifCloseFile(gif, &error);
    return images;
}

// ---- cgif ----------------------------------------------------------------

namespace {
// cgif reads a return of 0 as success.
int CgifWrite(void *context, const uint8_t *data, const size_t n) {
    static_cast<Bytes *>(context)->insert(static_cast<Bytes *>(context)->end(), data, data + n);
    return 0;
}

}  // namespace

// Width and height must fit in 16 bits, because the config fields are cast to that size.
Bytes CgifEncode(const Bytes &indices, int width, int height, int bitsPerPixel) {
    Bytes out;
    out.reserve(indices.size() / 2 + 1024);
    int colors = 1 << bitsPerPixel;
    std::vector<uint8_t> palette(3 * colors);
    for (int i = 0; i < colors; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = uint8_t(i);
    CGIF_Config config = {};
    config.pGlobalPalette = palette.data();
    config.numGlobalPaletteEntries = static_cast<uint16_t>(colors);
    config.width = static_cast<uint16_t>(width);
    config.height = static_cast<uint16_t>(height);
    config.pWriteFn = CgifWrite;
    // cgif passes this pointer back as the context of CgifWrite, which appends to out.
    config.pContext = &out;
    CGIF *gif = cgif_newgif(&config);
    CGIF_FrameConfig frame = {};
    frame.pImageData = const_cast<uint8_t *>(indices.data());
    cgif_addframe(gif, &frame);
    // cgif holds frames back until later calls, so out is complete only after this close has
    // written the rest and the trailer.
    cgif_close(gif);
    return out;
}



// Only success is reported; the pixels are freed at once. The file size must fit in an int, the
// length type stb_image takes.
bool StbDecode(const Bytes &file) {
    int w, h, comp;
    stbi_uc *pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &comp, 0);
    if (!pixels) return false;
    stbi_image_free(pixels);
    return true;
}

}  // namespace bench_peers
