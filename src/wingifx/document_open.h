// A document from bytes (borrowed, or a block it takes over) or from a
// file it reads while open. Every open (memory, file, stream) ends here.
#pragma once

#include "wingifx/document.h"

namespace wingif {
namespace animation {

WgxStatus OpenBorrowed(const uint8_t *bytes, size_t size, WgxDocument **document);
// Takes owned (filled with the file's bytes) on success and on failure.
WgxStatus OpenOwned(ByteBlock *owned, WgxDocument **document);
// Takes file on success and on failure; the document reads frames from it.
WgxStatus OpenFileReader(FileReader *file, WgxDocument **document);

}  // namespace animation
}  // namespace wingif
