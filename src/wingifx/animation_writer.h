// Writing an animated GIF89a file frame by frame from 32-bit BGRA frames
// or from indices with their own colour table, each frame the whole
// logical screen as it should be shown.
//
// Colour tables. The first frame's colours make the global table (exact
// when they are at most 255, one entry being kept for transparency, or 256
// without transparency; else the quantiser's 256), ordered by use. Where
// the sink can rewrite bytes already written (files, memory, seekable
// streams) the table is written with twice the entries it needs and
// rewritten at the end, and a later frame's new colours join it while it
// has room; elsewhere it is fixed by the first frame. A later frame uses
// the global table when it holds every colour the frame paints, else a
// local table of exactly those colours when they are at most 255 (256
// without transparency), else the quantiser's colours fitted to the frame.
// So a frame is written exactly whenever it paints at most 255 colours.
// Each frame's LZW code size and transparent index are its own: the
// largest index it writes, and an index it does not paint with.
//
// Size. The first frame covers the screen; each later one only the
// rectangle it changes over what is shown, and inside it pixels left as
// shown are coded four ways (all transparent; their own colour where it
// continues the index before them; all their own colour; per row the
// fewest changes of index), the smallest kept. The disposal of each frame is
// chosen when the next frame comes (unless the caller fixed it): keep,
// clear or restore, whichever leaves the next rectangle smallest. Frames
// therefore go out one frame late; Finish() writes the last one.
//
// Memory is a few screens of pixels, whatever the number of frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "common/loop_count.h"
#include "wingifx/colour_table.h"
#include "wingifx/frame_optimizer.h"
#include "wingifx/index_mapping.h"
#include "wingifx/table_plan.h"
#include "wingifx/write_sink.h"
#include "wingifx/write_status.h"

namespace wingif::wingifx {

class BudgetWriter;

constexpr int32_t kMaxScreenSide = 65535;
// Frames written exactly whenever their colours fit a table.
constexpr int kExactQuality = 100;

struct WriterSettings {
    int32_t width = 0;
    int32_t height = 0;
    // Plays after the first (common/loop_count.h): kRepeatForever, 0 (no
    // loop extension) or 1..kMaxRepetitions.
    int repetitions = wingif::kRepeatForever;
    uint8_t background = 0;
    uint16_t alphaThreshold = 128;  // 0..256: alpha below it is transparent
    bool dither = false;           // error diffusion for quantised frames
    bool orderedDither = false;    // an ordered dither, stable from frame to frame
    int quality = kExactQuality;   // 1..100
    int maximumColours = 256;      // entries a table holds, 2..256
    int threads = 1;               // coding threads; 0: the machine's processors
    uint64_t maximumBytes = 0;     // 0, or the file's most bytes
};

// A disposal the writer chooses.
constexpr int kChooseDisposal = -1;

struct FrameSettings {
    uint16_t delay = 0;                 // centiseconds
    int disposal = kChooseDisposal;     // kChooseDisposal or 0..3
};

class AnimationWriter {
public:
    // The writer over sink; kBadArgument for settings outside the ranges
    // above, kNoMemory when its screens cannot be allocated.
    static WriteStatus Create(std::unique_ptr<ByteSink> sink, const WriterSettings &settings,
                              std::unique_ptr<AnimationWriter> *writer);
    ~AnimationWriter();
    AnimationWriter(const AnimationWriter &) = delete;
    AnimationWriter &operator=(const AnimationWriter &) = delete;

    // A frame of width x height BGRA pixels, row y at pixels + y * stride
    // (a negative stride for bottom-up memory).
    // kBadFrame when its size is not the screen's, pixels are null, the
    // stride is too small or the rows cannot be addressed (|stride| x
    // (height - 1) + the row's bytes past the address space), or the
    // disposal the caller fixed for the frame
    // before leaves a pixel opaque that this frame shows transparent;
    // nothing is written or changed then.
    WriteStatus AddBgra(const uint8_t *pixels, int32_t width, int32_t height, ptrdiff_t stride,
                        const FrameSettings &frame);
    // A frame of one-byte indices into table (count entries of 4 bytes,
    // B G R and one unused); transparent is the index shown transparent,
    // or -1. kBadFrame also for an index at or beyond count.
    WriteStatus AddIndexed(const uint8_t *indices, int32_t width, int32_t height, ptrdiff_t stride,
                           const uint8_t *table, int count, int transparent, const FrameSettings &frame);
    // Writes the last frame and the trailer and completes the sink (a
    // file is renamed to its name). kBadArgument without a frame.
    // After a write failed (kNoMemory, kIoError), every call gives
    // kFailedEarlier.
    WriteStatus Finish();

    // The sink's error() of the first write that failed with kIoError;
    // after kOverBudget, the fewest bytes a file reached (at most
    // UINT32_MAX).
    uint32_t systemError() const { return systemError_; }
    uint32_t framesWritten() const { return framesWritten_; }

private:
    // A frame coded and ready for its blocks.
    struct EncodedFrame {
        const ColourTable *table = nullptr;
        bool local = false;
        bool quantised = false;
        bool fromIndices = false;   // what it shows is what its indices draw (else its target)
        int transparentIndex = -1;
        int bits = 1;
        const MemorySink *coded = nullptr;
        const uint8_t *indices = nullptr;   // rect.width a row
    };

    AnimationWriter() = default;
    WriteStatus Accept(const FrameSettings &frame);
    WriteStatus WritePending(Disposal disposal, Rect rect);
    WriteStatus Encode(const FramePixels &frame, bool first, EncodedFrame *out);
    WriteStatus CodeBest(const FramePixels &frame, int transparent, int bits, bool tryAll, EncodedFrame *out);
    WriteStatus CodeMode(const FramePixels &frame, const ColourTable &table, int transparent, int bits, int way) const;
    WriteStatus WriteHeader();
    WriteStatus WriteFrame(Disposal disposal, Rect rect, const EncodedFrame &frame);
    void Show(Disposal disposal, Rect rect, const EncodedFrame &frame);
    WriteStatus Fail(WriteStatus status);
    WriteStatus Kept(WriteStatus status);
    WriteStatus FinishBudget();

    std::unique_ptr<ByteSink> sink_;
    WriterSettings settings_;
    Screen screen_{};
    uint64_t pixels_ = 0;
    // Six screens (what is shown
    // before the pending frame, that frame drawn, the pending frame's target,
    // the incoming frame, the pending frame's source as given and each
    // pixel's source colour when it was last painted; their pointers change
    // places), the pending frame's own indices and pixel classes
    // (index_mapping.h), and its indices each way of choosing. Blocks of
    // their own, not one: a 32-bit process finds room for them more easily.
    animation::ByteBlock blocks_[8 + kUnchangedWays];
    uint32_t *canvas_ = nullptr, *shown_ = nullptr, *pending_ = nullptr, *incoming_ = nullptr;
    uint32_t *source_ = nullptr, *reference_ = nullptr;
    int tolerance_ = 0;   // of a static pixel's change, squared RGB distance
    int lossy_ = 0;       // of lossy LZW's substitutes, squared RGB distance (0: exact coding)
    uint8_t *own_ = nullptr, *classes_ = nullptr;
    uint8_t *modeIndices_[kUnchangedWays] = {};
    mutable MemorySink coded_[kUnchangedWays];   // each way's image data
    int threads_ = 1;
    // With a byte budget, the candidates that write the frames instead.
    std::unique_ptr<BudgetWriter> budget_;
    // The frame written when the next one comes.
    bool hasPending_ = false;
    FrameSettings pendingFrame_;
    Rect pendingRect_;
    bool headerWritten_ = false;
    bool failed_ = false;
    bool finished_ = false;
    uint32_t systemError_ = 0;
    uint32_t framesWritten_ = 0;
    GlobalTable global_;
    ColourTable local_;     // the table of the frame being written
};

}  // namespace wingif::wingifx
