"""Decodes the GIF files written under Wine with native peers and compares
their indices with the raster stored beside each file (<name>.raw).

giflib is reached through ctypes, Pillow directly; a peer that is not
installed is left out, and with neither the check is skipped (77)."""
import ctypes
import ctypes.util
import glob
import os
import sys


def giflib_decoder():
    name = ctypes.util.find_library("gif") or "libgif.so.7"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        return None

    class ColorMapObject(ctypes.Structure):
        _fields_ = [("ColorCount", ctypes.c_int), ("BitsPerPixel", ctypes.c_int),
                    ("SortFlag", ctypes.c_bool), ("Colors", ctypes.c_void_p)]

    class GifImageDesc(ctypes.Structure):
        _fields_ = [("Left", ctypes.c_int), ("Top", ctypes.c_int), ("Width", ctypes.c_int),
                    ("Height", ctypes.c_int), ("Interlace", ctypes.c_bool),
                    ("ColorMap", ctypes.POINTER(ColorMapObject))]

    class SavedImage(ctypes.Structure):
        _fields_ = [("ImageDesc", GifImageDesc), ("RasterBits", ctypes.POINTER(ctypes.c_ubyte)),
                    ("ExtensionBlockCount", ctypes.c_int), ("ExtensionBlocks", ctypes.c_void_p)]

    class GifFileType(ctypes.Structure):
        _fields_ = [("SWidth", ctypes.c_int), ("SHeight", ctypes.c_int),
                    ("SColorResolution", ctypes.c_int), ("SBackGroundColor", ctypes.c_int),
                    ("AspectByte", ctypes.c_ubyte), ("SColorMap", ctypes.POINTER(ColorMapObject)),
                    ("ImageCount", ctypes.c_int), ("Image", GifImageDesc),
                    ("SavedImages", ctypes.POINTER(SavedImage))]

    lib.DGifOpenFileName.restype = ctypes.POINTER(GifFileType)
    lib.DGifOpenFileName.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
    lib.DGifSlurp.argtypes = [ctypes.POINTER(GifFileType)]
    lib.DGifCloseFile.argtypes = [ctypes.POINTER(GifFileType), ctypes.POINTER(ctypes.c_int)]

    def decode(path):
        error = ctypes.c_int(0)
        gif = lib.DGifOpenFileName(path.encode(), ctypes.byref(error))
        if not gif:
            return None
        try:
            if lib.DGifSlurp(gif) != 1 or gif.contents.ImageCount != 1:
                return None
            image = gif.contents.SavedImages[0]
            n = image.ImageDesc.Width * image.ImageDesc.Height
            return bytes(image.RasterBits[:n])
        finally:
            lib.DGifCloseFile(gif, ctypes.byref(error))
    return decode


def pillow_decoder():
    try:
        from PIL import Image
    except ImportError:
        return None

    def decode(path):
        with Image.open(path) as im:
            im.load()
            return im.tobytes() if im.mode == "P" else None
    return decode


def main(folder):
    decoders = [(name, d) for name, d in (("giflib", giflib_decoder()), ("Pillow", pillow_decoder())) if d]
    if not decoders:
        print("neither giflib nor Pillow is available")
        return 77
    files = sorted(glob.glob(os.path.join(folder, "*.gif")))
    if not files:
        print("no files in", folder)
        return 1
    failures = 0
    for path in files:
        with open(path[:-4] + ".raw", "rb") as f:
            expected = f.read()
        for name, decode in decoders:
            if decode(path) != expected:
                print("%s: %s gives other indices" % (os.path.basename(path), name))
                failures += 1
    print("%d files, decoders: %s, %d mismatches" % (len(files), ", ".join(n for n, _ in decoders), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
