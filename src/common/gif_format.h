// The numbers of the GIF file format (GIF87a/GIF89a) and the read sizes
// the library derives from them, named once for every layer.
#pragma once

#include <stdint.h>

namespace wingif {

// Signature and version at the start of every file.
constexpr int kSignatureBytes = 6;
constexpr char kSignature87a[kSignatureBytes + 1] = "GIF87a";
constexpr char kSignature89a[kSignatureBytes + 1] = "GIF89a";

// Block introducers and the terminators of blocks and of the file.
constexpr uint8_t kExtensionIntroducer = 0x21;  // '!'
constexpr uint8_t kImageSeparator = 0x2C;       // ','
constexpr uint8_t kTrailer = 0x3B;              // ';'
constexpr uint8_t kBlockTerminator = 0x00;      // a zero length byte ends sub-blocks

// Fixed-size blocks.
constexpr int kScreenDescriptorBytes = 7;
constexpr int kImageDescriptorBytes = 9;

// Packed bytes of the screen and image descriptors.
constexpr uint8_t kColorTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;
constexpr uint8_t kTableSizeMask = 0x07;
constexpr uint8_t kResolutionMask = 0x70;
constexpr int kResolutionShift = 4;

// Colour tables: up to 256 entries of red, green, blue in the file (blue,
// green, red in a record's colorMap).
constexpr int kColorEntryBytes = 3;
constexpr int kMaxColorEntries = 256;
constexpr int kColorTableBytes = kMaxColorEntries * kColorEntryBytes;  // 768

// Data sub-blocks: a length byte of 1..255, then that many bytes.
constexpr uint32_t kMaxSubBlockBytes = 255;

// Extensions (GIF89a): labels, the graphic control block and its flags,
// and the application block that carries an animation's loop count
// (NETSCAPE2.0 or ANIMEXTS1.0: a sub-block of id 1 and a 16-bit count).
// Plain text extensions (label 0x01) are skipped like unknown ones.
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr int kGraphicControlBytes = 4;
constexpr uint8_t kTransparencyFlag = 0x01;
constexpr uint8_t kUserInputFlag = 0x02;
constexpr int kDisposalShift = 2;
constexpr uint8_t kDisposalMask = 0x07;
constexpr int kApplicationIdBytes = 11;
constexpr uint8_t kLoopSubBlockId = 0x01;
constexpr int kLoopSubBlockBytes = 3;

// Interlaced images are stored in four passes: first row and step of each.
constexpr int kInterlacePasses = 4;
constexpr int32_t kInterlaceFirstRow[kInterlacePasses] = {0, 4, 2, 1};
constexpr int32_t kInterlaceStep[kInterlacePasses] = {8, 8, 4, 2};

// A data area fill stops this far below the area's end, so that the
// sub-block that crosses the threshold still fits.
constexpr uint32_t kFillHeadroom = 300;

}  // namespace wingif
