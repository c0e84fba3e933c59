// The animation writer: frames in, GIF89a blocks out, one frame late.
#include "wingifx/animation_writer.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "common/gif_format.h"
#include "quantize/colour_plan.h"
#include "wingifx/caller_rows.h"
#include "wingifx/image_data_encoder.h"

namespace wingif::wingifx {
namespace {

using wingif::quantize::ColourPlanner;
using wingif::quantize::Rgb;

// The application extension that browsers read the loop count from.
constexpr char kLoopApplication[] = "NETSCAPE2.0";
constexpr uint8_t kFullResolution = 7 << wingif::kResolutionShift;  // 8 bits a channel
constexpr int kMaxIndexedColours = 256;
// The global table follows the signature and the screen descriptor.
constexpr uint64_t kGlobalTableOffset = wingif::kSignatureBytes + wingif::kScreenDescriptorBytes;
// A global table that can be rewritten at the end gets twice the entries
// the first frame needs, for later frames' colours, once it has 32 or more
// (measured on the corpus: room in smaller tables, and four times the
// entries, cost more than they save).
constexpr int kGrowthBits = 1;
constexpr int kGrowFromBits = 5;
// A quantised frame keeps an entry for the pixels it leaves as shown when
// they are at least one in this many.
constexpr uint64_t kWorthAnEntry = 64;
// Rounds of fitting a quantised palette to the frame's pixels.
constexpr int kPixelRounds = 3;
// Entries a refitting round looks at for a pixel: its entry's nearest.
constexpr int kNeighbours = 8;
// How much nearer (squared RGB distance) a shown colour must be than a
// pixel's entry for the pixel to stay as shown: a transparent pixel amid
// others codes longer, so it must buy a clear gain.
constexpr int kClearlyNearer = 30;
// Marks a pixel that may take either its own index or the transparent one.
constexpr int kEitherIndex = 0x100;

enum Buffer { kCanvas, kShown, kPending, kIncoming, kIndices };

uint8_t Low(uint32_t v) { return static_cast<uint8_t>(v); }
uint8_t High(uint32_t v) { return static_cast<uint8_t>(v >> 8); }

size_t At(int32_t x, int32_t y, Screen s) { return static_cast<size_t>(y) * static_cast<size_t>(s.width) + x; }

uint32_t ColourOf(uint8_t blue, uint8_t green, uint8_t red) {
    return kOpaqueAlpha | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
}

Rgb RgbOf(uint32_t colour) {
    return Rgb{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}

int DistanceOf(uint32_t a, uint32_t b) {
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

bool DisposalValid(int disposal) { return disposal == kChooseDisposal || (disposal >= 0 && disposal <= 3); }

bool RowsFit(const uint8_t *rows, ptrdiff_t stride, int32_t height, uint64_t rowBytes) {
    uint64_t span = 0;
    return wingif::animation::RowsAddressable(rows, stride, static_cast<uint32_t>(height), rowBytes, &span);
}

}  // namespace

WriteStatus AnimationWriter::Create(std::unique_ptr<ByteSink> sink, const WriterSettings &settings,
                                    std::unique_ptr<AnimationWriter> *writer) {
    if (!writer) return WriteStatus::kBadArgument;
    writer->reset();
    if (!sink || settings.width < 1 || settings.height < 1 || settings.width > kMaxScreenSide ||
        settings.height > kMaxScreenSide || settings.loopCount < kNoLoop || settings.loopCount > kMaxLoopCount)
        return WriteStatus::kBadArgument;
    std::unique_ptr<AnimationWriter> w(new (std::nothrow) AnimationWriter());
    if (!w) return WriteStatus::kNoMemory;
    w->sink_ = std::move(sink);
    w->rewritable_ = w->sink_->CanRewrite();
    w->settings_ = settings;
    w->screen_ = Screen{settings.width, settings.height};
    w->pixels_ = static_cast<uint64_t>(settings.width) * static_cast<uint64_t>(settings.height);
    for (int b = kCanvas; b <= kIncoming; ++b) {
        w->blocks_[b] = GlobalBlock::AllocateZeroed(w->pixels_ * sizeof(uint32_t));
        if (!w->blocks_[b]) return WriteStatus::kNoMemory;
    }
    w->blocks_[kIndices] = GlobalBlock::AllocateZeroed(w->pixels_);
    if (!w->blocks_[kIndices]) return WriteStatus::kNoMemory;
    void *memory[kIndices + 1];
    for (int b = kCanvas; b <= kIndices; ++b) {
        memory[b] = GlobalLock(w->blocks_[b].get());
        if (!memory[b]) return WriteStatus::kNoMemory;
        w->locked_[b] = true;
    }
    w->canvas_ = static_cast<uint32_t *>(memory[kCanvas]);
    w->shown_ = static_cast<uint32_t *>(memory[kShown]);
    w->pending_ = static_cast<uint32_t *>(memory[kPending]);
    w->incoming_ = static_cast<uint32_t *>(memory[kIncoming]);
    w->indices_ = static_cast<uint8_t *>(memory[kIndices]);
    *writer = std::move(w);
    return WriteStatus::kOk;
}

AnimationWriter::~AnimationWriter() {
    // The screens' pointers change places; each block's one lock stays.
    for (int b = kCanvas; b <= kIndices; ++b)
        if (locked_[b]) GlobalUnlock(blocks_[b].get());
}

WriteStatus AnimationWriter::Fail(WriteStatus status) {
    failed_ = true;
    if (status == WriteStatus::kIoError) systemError_ = sink_->error() ? sink_->error() : ERROR_WRITE_FAULT;
    return status;
}

WriteStatus AnimationWriter::Put(const void *bytes, uint32_t size) { return sink_->Write(bytes, size); }

WriteStatus AnimationWriter::AddBgra(const uint8_t *pixels, int32_t width, int32_t height, ptrdiff_t stride,
                                     const FrameSettings &frame) {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (!pixels || width != screen_.width || height != screen_.height ||
        !RowsFit(pixels, stride, height, static_cast<uint64_t>(width) * 4) || !DisposalValid(frame.disposal))
        return WriteStatus::kBadFrame;
    const uint16_t threshold = settings_.alphaThreshold;
    uint32_t *to = incoming_;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *p = pixels + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 4)
            *to++ = p[3] < threshold ? kTransparentPixel : ColourOf(p[0], p[1], p[2]);
    }
    return Accept(frame);
}

WriteStatus AnimationWriter::AddIndexed(const uint8_t *indices, int32_t width, int32_t height, ptrdiff_t stride,
                                        const uint8_t *table, int count, int transparent,
                                        const FrameSettings &frame) {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (!indices || !table || count < 1 || count > kMaxIndexedColours || transparent < -1 ||
        transparent >= kMaxIndexedColours || width != screen_.width || height != screen_.height ||
        !RowsFit(indices, stride, height, static_cast<uint64_t>(width)) || !DisposalValid(frame.disposal))
        return WriteStatus::kBadFrame;
    uint32_t colours[kMaxIndexedColours];
    for (int i = 0; i < count; ++i) colours[i] = ColourOf(table[4 * i], table[4 * i + 1], table[4 * i + 2]);
    if (transparent >= 0 && transparent < count) colours[transparent] = kTransparentPixel;
    uint32_t *to = incoming_;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *p = indices + static_cast<ptrdiff_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const int index = p[x];
            if (index == transparent) {
                *to++ = kTransparentPixel;
            } else if (index >= count) {
                return WriteStatus::kBadFrame;
            } else {
                *to++ = colours[index];
            }
        }
    }
    return Accept(frame);
}

WriteStatus AnimationWriter::Accept(const FrameSettings &frame) {
    uint32_t *incoming = incoming_;
    if (hasPending_) {
        Disposal disposal = static_cast<Disposal>(pendingFrame_.disposal < 0 ? 0 : pendingFrame_.disposal);
        Rect rect = pendingRect_;
        switch (pendingFrame_.disposal) {
        case kChooseDisposal: {
            const DisposalChoice choice = ChooseDisposal(canvas_, pending_, incoming, rect, screen_);
            disposal = choice.disposal;
            rect = choice.rect;
            break;
        }
        case static_cast<int>(Disposal::kBackground):
            rect = UnionOf(rect, UncoveredRect(incoming, pending_, screen_));
            break;
        case static_cast<int>(Disposal::kPrevious):
            if (!Reachable(incoming, canvas_, screen_)) return WriteStatus::kBadFrame;
            break;
        default:
            if (!Reachable(incoming, pending_, screen_)) return WriteStatus::kBadFrame;
            break;
        }
        const WriteStatus status = WritePending(disposal, rect);
        if (status != WriteStatus::kOk) return Fail(status);
    }
    // The new frame: the whole screen first, then what it changes.
    Rect rect{0, 0, screen_.width, screen_.height};
    if (headerWritten_) {
        rect = ChangedRect(incoming, canvas_, screen_);
        // A frame that changes nothing still holds its delay: one pixel
        // left as it is.
        if (rect.empty()) rect = Rect{0, 0, 1, 1};
    }
    std::swap(pending_, incoming_);
    pendingRect_ = rect;
    pendingFrame_ = frame;
    hasPending_ = true;
    return WriteStatus::kOk;
}

WriteStatus AnimationWriter::Finish() {
    if (failed_) return WriteStatus::kFailedEarlier;
    if (finished_) return WriteStatus::kFinished;
    if (!hasPending_) return WriteStatus::kBadArgument;
    const Disposal disposal = static_cast<Disposal>(pendingFrame_.disposal < 0 ? 0 : pendingFrame_.disposal);
    WriteStatus status = WritePending(disposal, pendingRect_);
    if (status != WriteStatus::kOk) return Fail(status);
    if (globalGrown_) {
        uint8_t table[wingif::kColorTableBytes];
        const uint32_t bytes = GlobalTableBytes(table);
        status = sink_->Rewrite(kGlobalTableOffset, table, bytes);
        if (status != WriteStatus::kOk) return Fail(status);
    }
    const uint8_t trailer = wingif::kTrailer;
    status = Put(&trailer, 1);
    if (status == WriteStatus::kOk) status = sink_->Commit();
    if (status != WriteStatus::kOk) return Fail(status);
    finished_ = true;
    return WriteStatus::kOk;
}

// The global table's entries as they stand, unused ones black.
uint32_t AnimationWriter::GlobalTableBytes(uint8_t *table) const {
    memset(table, 0, wingif::kColorTableBytes);
    for (int i = 0; i < global_.count(); ++i) {
        const uint32_t c = global_.colour(i);
        table[3 * i] = static_cast<uint8_t>(c >> 16);
        table[3 * i + 1] = static_cast<uint8_t>(c >> 8);
        table[3 * i + 2] = static_cast<uint8_t>(c);
    }
    return static_cast<uint32_t>(wingif::kColorEntryBytes << globalBits_);
}

WriteStatus AnimationWriter::WriteHeader() {
    uint8_t header[wingif::kSignatureBytes + wingif::kScreenDescriptorBytes];
    memcpy(header, wingif::kSignature89a, wingif::kSignatureBytes);
    header[6] = Low(screen_.width);
    header[7] = High(screen_.width);
    header[8] = Low(screen_.height);
    header[9] = High(screen_.height);
    header[10] = static_cast<uint8_t>(wingif::kColorTableFlag | kFullResolution | (globalBits_ - 1));
    header[11] = settings_.background;
    header[12] = 0;  // no pixel aspect ratio
    WriteStatus status = Put(header, sizeof header);
    uint8_t table[wingif::kColorTableBytes];
    if (status == WriteStatus::kOk) status = Put(table, GlobalTableBytes(table));
    if (status != WriteStatus::kOk) return status;
    if (settings_.loopCount != kNoLoop) {
        uint8_t loop[19] = {wingif::kExtensionIntroducer, wingif::kApplicationLabel, kApplicationIdBytes};
        memcpy(loop + 3, kLoopApplication, wingif::kApplicationIdBytes);
        loop[14] = wingif::kLoopSubBlockBytes;
        loop[15] = wingif::kLoopSubBlockId;
        loop[16] = Low(static_cast<uint32_t>(settings_.loopCount));
        loop[17] = High(static_cast<uint32_t>(settings_.loopCount));
        loop[18] = wingif::kBlockTerminator;
        status = Put(loop, sizeof loop);
        if (status != WriteStatus::kOk) return status;
    }
    headerWritten_ = true;
    return WriteStatus::kOk;
}

// The smallest index below limit that no colour of painted takes in
// table, or -1: the frame's transparent index.
int FreeIndex(const ColourTable &table, const ColourTable &painted, int limit) {
    bool used[kMaxTableColours] = {};
    for (int i = 0; i < painted.count(); ++i) {
        const int index = table.Find(painted.colour(i));
        if (index >= 0) used[index] = true;
    }
    for (int i = 0; i < limit; ++i)
        if (!used[i]) return i;
    return -1;
}

// Whether every pixel over rect left as shown has its colour in table.
bool UnchangedInTable(const uint32_t *target, const uint32_t *base, Rect rect, Screen screen, const ColourTable &table) {
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, screen);
            if (target[i] != kTransparentPixel && target[i] == base[i] && table.Find(target[i]) < 0) return false;
        }
    return true;
}

// Chooses the table of the pending frame over rect. The first frame's
// colours become the global table; where the sink can rewrite it at the
// end, it is written with room to grow and later frames add their new
// colours to it while it has room. A later frame uses it when it holds
// every colour the frame paints, else an exact local table of them;
// *quantised when they are too many for one. The transparent index is any
// index the frame does not paint with.
void AnimationWriter::PlanTable(Rect rect, bool *quantised, int *transparentIndex, bool *anyTransparent) {
    const uint32_t *target = pending_;
    const uint32_t *base = canvas_;
    const bool first = !headerWritten_;
    ColourTable &painted = local_;
    painted.Clear();
    *quantised = false;
    *anyTransparent = false;
    *transparentIndex = -1;
    for (int32_t y = rect.top; y < rect.top + rect.height && !*quantised; ++y) {
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, screen_);
            const uint32_t colour = target[i];
            if (colour == kTransparentPixel) {
                *anyTransparent = true;
            } else if (colour != base[i] && !painted.Add(colour)) {
                *quantised = true;
                break;
            }
        }
    }
    table_ = first ? &global_ : &local_;
    tableIsLocal_ = !first;
    if (*quantised) return;

    if (first) {
        global_ = painted;
        global_.SortByUse();
        const int count = global_.count();
        globalBits_ = ColourTable::BitsFor(count + 1 > kMaxTableColours ? count : count + 1);
        if (rewritable_ && globalBits_ >= kGrowFromBits) globalBits_ = globalBits_ + kGrowthBits > 8 ? 8 : globalBits_ + kGrowthBits;
        tableBits_ = globalBits_;
        *transparentIndex = count < (1 << globalBits_) ? count : -1;
        if (*transparentIndex < 0 && *anyTransparent) *quantised = true;
        return;
    }

    int fresh = 0;
    for (int i = 0; i < painted.count(); ++i) fresh += global_.Find(painted.colour(i)) < 0;
    if (global_.count() + fresh <= (1 << globalBits_) && (fresh == 0 || rewritable_)) {
        for (int i = 0; i < painted.count() && fresh; ++i) global_.Add(painted.colour(i));
        globalGrown_ = globalGrown_ || fresh > 0;
        *transparentIndex = FreeIndex(global_, painted, 1 << globalBits_);
        if (*transparentIndex >= 0 || (!*anyTransparent && UnchangedInTable(target, base, rect, screen_, global_))) {
            table_ = &global_;
            tableIsLocal_ = false;
            tableBits_ = globalBits_;
            return;
        }
    }
    const int count = painted.count();
    *transparentIndex = count < kMaxTableColours ? count : -1;
    if (*transparentIndex < 0 && (*anyTransparent || !UnchangedInTable(target, base, rect, screen_, painted))) {
        *quantised = true;
        return;
    }
    tableBits_ = ColourTable::BitsFor(*transparentIndex >= 0 ? count + 1 : count);
}

// Quantises what the pending frame paints over rect into table_ and maps
// rect to indices_. Without dithering, the quantiser's palette gets one
// more round of fitting on the frame's own pixels (each entry moved to the
// mean of the pixels mapped to it, then every pixel mapped again): the
// quantiser fits cells of its histogram, this fits the pixels. Pixels left
// as shown become transparent when the frame has enough of them to be
// worth an entry of the 256 (or must, being transparent).
WriteStatus AnimationWriter::Quantise(Rect rect, bool first, int *transparentIndex) {
    const uint32_t *target = pending_;
    const uint32_t *base = canvas_;
    ColourPlanner planner;
    planner.SetDither(settings_.dither);
    Rgb *row = reinterpret_cast<Rgb *>(shown_);   // free until the frame is drawn
    uint64_t unchanged = 0;
    bool anyTransparent = false;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        uint32_t n = 0;
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, screen_);
            if (target[i] == kTransparentPixel) anyTransparent = true;
            else if (target[i] == base[i]) ++unchanged;
            else row[n++] = RgbOf(target[i]);
        }
        if (n && !planner.AddRow(row, n)) return WriteStatus::kNoMemory;
    }
    if (!planner.Finish()) return WriteStatus::kNoMemory;
    const bool needSlot = anyTransparent || (!first && unchanged * kWorthAnEntry >= rect.area());

    const int planned = planner.colourCount();
    uint32_t colours[kMaxTableColours];
    for (int i = 0; i < planned; ++i) {
        const Rgb c = planner.colours()[i];
        colours[i] = ColourOf(c.blue, c.green, c.red);
    }
    // Every painted pixel (all opaque ones when no entry is kept for those
    // left as shown) to an entry, the sums of each entry's pixels gathered
    // on the way. Dithered, the planner maps the rows; otherwise
    // a pixel first takes the entry nearest the first colour seen in its
    // histogram cell (one search a cell, not a pixel), which the rounds
    // below then correct.
    uint64_t sums[kMaxTableColours][3] = {};
    uint32_t counts[kMaxTableColours] = {};
    GlobalBlock cellBlock;
    uint16_t *cellEntry = nullptr;
    wingif::quantize::PaletteSearch search;
    if (!settings_.dither) {
        cellBlock = GlobalBlock(GlobalAlloc(GMEM_MOVEABLE, wingif::quantize::kCellCount * sizeof(uint16_t)));
        cellEntry = cellBlock ? static_cast<uint16_t *>(GlobalLock(cellBlock.get())) : nullptr;
        if (!cellEntry) return WriteStatus::kNoMemory;
        memset(cellEntry, 0xFF, wingif::quantize::kCellCount * sizeof(uint16_t));
        search.Build(planner.colours(), planned);
    }
    constexpr int kLow = 8 - wingif::quantize::kCellBits;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint32_t *t = target + At(rect.left, y, screen_);
        const uint32_t *b = base + At(rect.left, y, screen_);
        uint8_t *out = indices_ + static_cast<size_t>(y - rect.top) * rect.width;
        if (settings_.dither) {
            for (int32_t x = 0; x < rect.width; ++x) row[x] = RgbOf(t[x]);
            if (!planner.MapRow(row, static_cast<uint32_t>(rect.width), out)) return WriteStatus::kNoMemory;
            continue;
        }
        for (int32_t x = 0; x < rect.width; ++x) {
            const uint32_t c = t[x];
            if (c == kTransparentPixel || (needSlot && c == b[x])) {   // not painted
                out[x] = 0;
                continue;
            }
            const uint32_t red = (c >> 16) & 0xFF, green = (c >> 8) & 0xFF, blue = c & 0xFF;
            const uint32_t cell = (red >> kLow) << (2 * wingif::quantize::kCellBits) |
                                  (green >> kLow) << wingif::quantize::kCellBits | (blue >> kLow);
            if (cellEntry[cell] == 0xFFFF) cellEntry[cell] = static_cast<uint16_t>(search.Nearest(red, green, blue));
            const int k = cellEntry[cell];
            out[x] = static_cast<uint8_t>(k);
            sums[k][0] += red, sums[k][1] += green, sums[k][2] += blue;
            ++counts[k];
        }
    }
    if (cellEntry) GlobalUnlock(cellBlock.get());
    if (!settings_.dither) {
        for (int round = 0; round < kPixelRounds; ++round) {
            for (int i = 0; i < planned; ++i) {
                if (!counts[i]) continue;
                const uint64_t n = counts[i], half = n / 2;
                colours[i] = ColourOf(static_cast<uint8_t>((sums[i][2] + half) / n),
                                      static_cast<uint8_t>((sums[i][1] + half) / n),
                                      static_cast<uint8_t>((sums[i][0] + half) / n));
            }
            // The entries nearest each entry: a pixel's entry moved a little,
            // so its nearest one now is among the old one's neighbours.
            uint8_t nearest[kMaxTableColours][kNeighbours];
            const int neighbours = planned < kNeighbours ? planned : kNeighbours;
            for (int i = 0; i < planned; ++i) {
                int distance[kMaxTableColours];
                uint8_t order[kMaxTableColours];
                for (int j = 0; j < planned; ++j) distance[j] = DistanceOf(colours[i], colours[j]), order[j] = static_cast<uint8_t>(j);
                std::partial_sort(order, order + neighbours, order + planned,
                                  [&](uint8_t x, uint8_t y) { return distance[x] < distance[y]; });
                memcpy(nearest[i], order, static_cast<size_t>(neighbours));
            }
            memset(sums, 0, sizeof sums);
            memset(counts, 0, sizeof counts);
            for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
                const uint32_t *t = target + At(rect.left, y, screen_);
                const uint32_t *b = base + At(rect.left, y, screen_);
                uint8_t *out = indices_ + static_cast<size_t>(y - rect.top) * rect.width;
                for (int32_t x = 0; x < rect.width; ++x) {
                    const uint32_t c = t[x];
                    if (c == kTransparentPixel || (needSlot && c == b[x])) continue;   // not painted
                    const uint8_t *candidates = nearest[out[x]];
                    int best = candidates[0], bestDistance = DistanceOf(c, colours[best]);
                    for (int k = 1; k < neighbours; ++k) {
                        const int d = DistanceOf(c, colours[candidates[k]]);
                        if (d < bestDistance) bestDistance = d, best = candidates[k];
                    }
                    out[x] = static_cast<uint8_t>(best);
                    sums[best][0] += (c >> 16) & 0xFF, sums[best][1] += (c >> 8) & 0xFF, sums[best][2] += c & 0xFF;
                    ++counts[best];
                }
            }
        }
    }

    // The entries, each once, less the nearest pair's one when
    // transparency needs an entry of the 256.
    ColourTable &table = *table_;
    table.Clear();
    for (int i = 0; i < planned; ++i) table.Add(colours[i]);
    int dropped = -1, keptFor = -1;
    if (needSlot && table.count() == kMaxTableColours) {
        int best = INT32_MAX;
        for (int a = 0; a < planned; ++a)
            for (int b = a + 1; b < planned; ++b) {
                const int d = DistanceOf(colours[a], colours[b]);
                if (d < best) best = d, dropped = b, keptFor = a;
            }
        table.Clear();
        for (int i = 0; i < planned; ++i)
            if (i != dropped) table.Add(colours[i]);
    }
    uint8_t remap[kMaxTableColours] = {};
    for (int i = 0; i < planned; ++i) remap[i] = static_cast<uint8_t>(table.Find(colours[i == dropped ? keptFor : i]));
    const int transparent = needSlot ? table.count() : -1;
    *transparentIndex = transparent;
    tableBits_ = ColourTable::BitsFor(table.count() + (needSlot ? 1 : 0));

    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint32_t *t = target + At(rect.left, y, screen_);
        const uint32_t *b = base + At(rect.left, y, screen_);
        uint8_t *out = indices_ + static_cast<size_t>(y - rect.top) * rect.width;
        for (int32_t x = 0; x < rect.width; ++x) {
            out[x] = remap[out[x]];
            // Where what is shown is clearly nearer than the entry, keep it.
            if (transparent >= 0 &&
                (t[x] == kTransparentPixel || t[x] == b[x] ||
                 (b[x] != kTransparentPixel && DistanceOf(b[x], t[x]) + kClearlyNearer <= DistanceOf(table.colour(out[x]), t[x]))))
                out[x] = static_cast<uint8_t>(transparent);
        }
    }
    return WriteStatus::kOk;
}

// Maps rect of the pending frame to indices_ in table_. A pixel left as
// shown becomes transparent (kUnchangedClear), keeps its own index where
// that continues the index before it (kUnchangedRuns) or wherever it can
// (kUnchangedOwn). Returns the largest index written.
int AnimationWriter::MakeIndices(Rect rect, int transparentIndex, Unchanged mode) {
    const uint32_t *target = pending_;
    const uint32_t *base = canvas_;
    const ColourTable &table = *table_;
    const int transparent = transparentIndex;
    int largest = 0;
    // kFewest: per row, the choices with the fewest changes of index from
    // one pixel to the next (a shortest path over two states a pixel).
    uint8_t *fromOwn = reinterpret_cast<uint8_t *>(shown_);   // free until the frame is drawn
    uint8_t *fromClear = fromOwn + rect.width;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        const uint32_t *t = target + At(rect.left, y, screen_);
        const uint32_t *b = base + At(rect.left, y, screen_);
        uint8_t *out = indices_ + static_cast<size_t>(y - rect.top) * rect.width;
        int before = transparent;
        // The choice of each pixel: its own index, and (when it is left as
        // shown) the transparent one too.
        for (int32_t x = 0; x < rect.width; ++x) {
            int index;
            if (t[x] == kTransparentPixel) {
                index = transparent;
            } else if (t[x] != b[x] || transparent < 0) {
                index = table.Find(t[x]);
            } else {
                // Left as shown: the transparent index shows the same.
                const int own = table.Find(t[x]);
                index = transparent;
                if (own >= 0 && (mode == Unchanged::kOwn || (mode == Unchanged::kRuns && own == before))) index = own;
                if (mode == Unchanged::kFewest && own >= 0) index = kEitherIndex | own;
            }
            out[x] = static_cast<uint8_t>(index & 0xFF);
            if (mode == Unchanged::kFewest) fromOwn[x] = static_cast<uint8_t>(index >> 8);   // 1: either
            before = index;
        }
        if (mode == Unchanged::kFewest && transparent >= 0) {
            // costOwn/costClear: fewest changes up to x ending in the
            // pixel's own index / the transparent one.
            const int kFar = 1 << 30;
            int costOwn = 0, costClear = kFar;
            int ownBefore = out[0];
            if (fromOwn[0]) costClear = 0;
            fromClear[0] = 0;
            for (int32_t x = 1; x < rect.width; ++x) {
                const bool either = fromOwn[x] != 0;
                const int own = out[x];
                // To own: from own before (free when equal) or clear before.
                const int viaOwn = costOwn + (own != ownBefore);
                const int viaClear = costClear + (own != transparent);
                int newOwn = viaOwn <= viaClear ? viaOwn : viaClear;
                const uint8_t ownFrom = viaOwn <= viaClear ? 0 : 1;
                int newClear = kFar;
                uint8_t clearFrom = 1;
                if (either) {
                    const int cOwn = costOwn + (ownBefore != transparent);
                    newClear = costClear <= cOwn ? costClear : cOwn;
                    clearFrom = costClear <= cOwn ? 1 : 0;
                }
                fromOwn[x] = static_cast<uint8_t>(ownFrom | (either ? 2 : 0));
                fromClear[x] = clearFrom;
                costOwn = newOwn;
                costClear = newClear;
                ownBefore = own;
            }
            // Back from the end, the transparent index winning ties.
            int state = costClear <= costOwn ? 1 : 0;
            for (int32_t x = rect.width - 1; x >= 0; --x) {
                const int previous = x > 0 ? (state ? fromClear[x] : fromOwn[x] & 1) : 0;
                if (state) out[x] = static_cast<uint8_t>(transparent);
                state = previous;
            }
        }
        for (int32_t x = 0; x < rect.width; ++x)
            if (out[x] > largest) largest = out[x];
    }
    return largest;
}

WriteStatus AnimationWriter::CodeIndices(Rect rect, int bits, MemorySink *out) {
    out->Clear();
    return EncodeImageData(indices_, rect.width, rect.width, rect.height, bits, out);
}

WriteStatus AnimationWriter::WritePending(Disposal disposal, Rect rect) {
    const bool first = !headerWritten_;
    bool quantised = false, anyTransparent = false;
    int transparent = -1;
    // A first frame of 256 colours beside transparent pixels is quantised
    // to 255 and a transparent index, not cut to its opaque part: readers
    // that paint the screen outside a first frame (Pillow) would show
    // that part opaque.
    PlanTable(rect, &quantised, &transparent, &anyTransparent);
    MemorySink *coded = &coded_[0];
    if (quantised) {
        WriteStatus status = Quantise(rect, first, &transparent);
        if (status == WriteStatus::kOk) status = CodeIndices(rect, tableBits_, coded);
        if (status != WriteStatus::kOk) return status;
    } else {
        // Each way of coding the pixels left as shown, the smallest kept;
        // the first frame has none. The code size is the frame's own: the
        // largest index it writes, not the table's.
        const Unchanged modes[] = {Unchanged::kClear, Unchanged::kRuns, Unchanged::kOwn, Unchanged::kFewest};
        const int tries = transparent >= 0 && !first ? 4 : 1;
        int best = -1;
        for (int m = 0; m < tries; ++m) {
            MemorySink *into = &coded_[best == 0 ? 1 : 0];
            const int largest = MakeIndices(rect, transparent, modes[m]);
            const int bits = ColourTable::BitsFor((largest > transparent ? largest : transparent) + 1);
            const WriteStatus status = CodeIndices(rect, bits, into);
            if (status != WriteStatus::kOk) return status;
            if (best < 0 || into->size() < coded_[best].size()) best = static_cast<int>(into - coded_);
        }
        coded = &coded_[best];
    }
    if (first) {
        globalBits_ = tableBits_;
        const WriteStatus status = WriteHeader();
        if (status != WriteStatus::kOk) return status;
    }

    const FrameSettings &frame = pendingFrame_;
    uint8_t control[8] = {wingif::kExtensionIntroducer, wingif::kGraphicControlLabel, kGraphicControlBytes};
    control[3] = static_cast<uint8_t>(static_cast<int>(disposal) << wingif::kDisposalShift |
                                      (transparent >= 0 ? wingif::kTransparencyFlag : 0));
    control[4] = Low(frame.delay);
    control[5] = High(frame.delay);
    control[6] = static_cast<uint8_t>(transparent >= 0 ? transparent : 0);
    control[7] = wingif::kBlockTerminator;
    uint8_t descriptor[1 + wingif::kImageDescriptorBytes] = {wingif::kImageSeparator};
    descriptor[1] = Low(rect.left);
    descriptor[2] = High(rect.left);
    descriptor[3] = Low(rect.top);
    descriptor[4] = High(rect.top);
    descriptor[5] = Low(rect.width);
    descriptor[6] = High(rect.width);
    descriptor[7] = Low(rect.height);
    descriptor[8] = High(rect.height);
    descriptor[9] = tableIsLocal_ ? static_cast<uint8_t>(wingif::kColorTableFlag | (tableBits_ - 1)) : 0;
    WriteStatus status = Put(control, sizeof control);
    if (status == WriteStatus::kOk) status = Put(descriptor, sizeof descriptor);
    if (status != WriteStatus::kOk) return status;
    if (tableIsLocal_) {
        uint8_t table[wingif::kColorTableBytes] = {};
        for (int i = 0; i < table_->count(); ++i) {
            const uint32_t c = table_->colour(i);
            table[3 * i] = static_cast<uint8_t>(c >> 16);
            table[3 * i + 1] = static_cast<uint8_t>(c >> 8);
            table[3 * i + 2] = static_cast<uint8_t>(c);
        }
        status = Put(table, static_cast<uint32_t>(wingif::kColorEntryBytes << tableBits_));
        if (status != WriteStatus::kOk) return status;
    }
    status = Put(coded->data(), static_cast<uint32_t>(coded->size()));
    if (status != WriteStatus::kOk) return status;
    ++framesWritten_;

    // What the frame shows: exact frames show their target; a quantised
    // one what its indices draw over the canvas.
    const size_t screenBytes = static_cast<size_t>(pixels_) * sizeof(uint32_t);
    if (!quantised) {
        memcpy(shown_, pending_, screenBytes);
    } else {
        memcpy(shown_, canvas_, screenBytes);
        for (int32_t y = 0; y < rect.height; ++y) {
            const uint8_t *in = indices_ + static_cast<size_t>(y) * rect.width;
            uint32_t *to = shown_ + At(rect.left, rect.top + y, screen_);
            for (int32_t x = 0; x < rect.width; ++x)
                if (in[x] != transparent) to[x] = table_->colour(in[x]);
        }
    }
    switch (disposal) {
    case Disposal::kPrevious: break;
    case Disposal::kBackground:
        std::swap(canvas_, shown_);
        for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
            memset(canvas_ + At(rect.left, y, screen_), 0, static_cast<size_t>(rect.width) * sizeof(uint32_t));
        break;
    default: std::swap(canvas_, shown_); break;
    }
    return WriteStatus::kOk;
}

}  // namespace wingif::wingifx
