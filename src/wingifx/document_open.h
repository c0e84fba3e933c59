// A document from bytes (borrowed, or a block it takes over), from a file
// it reads while open, or empty for bytes that arrive in pieces. Every
// open (memory, file, stream, incremental) ends here.
#pragma once

#include "wingifx/document.h"

namespace wingif {
namespace animation {

WgxStatus OpenBorrowed(const uint8_t *bytes, size_t size, const Budget &budget, WgxDocument **document);
// Takes owned (filled with the file's bytes) on success and on failure.
WgxStatus OpenOwned(ByteBlock *owned, const Budget &budget, WgxDocument **document);
// Takes file on success and on failure; the document reads frames from it.
WgxStatus OpenFileReader(FileReader *file, const Budget &budget, WgxDocument **document);
// A document of no bytes yet, for WgxAppendData.
WgxStatus OpenIncremental(const Budget &budget, WgxDocument **document);

}  // namespace animation
}  // namespace wingif
