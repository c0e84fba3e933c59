// Quantising one frame: the census of what it paints, the palette and
// its refit, the table with an entry kept for transparency, and the
// mapping. Each pass walks rect row by row.
#include "wingifx/frame_quantiser.h"

#include <stdint.h>

#include "quantize/colour_plan.h"
#include "quantize/palette_refit.h"
#include "wingifx/index_mapping.h"

namespace wingif::wingifx {
namespace {

using wingif::quantize::ColourPlanner;
using wingif::quantize::PaletteRefit;
using wingif::quantize::Rgb;

// A quantised frame keeps an entry for the pixels it leaves as shown when
// they are at least one in this many.
constexpr uint64_t kWorthAnEntry = 64;
// How much nearer (squared RGB distance) a shown colour must be than a
// pixel's entry for the pixel to stay as shown: a transparent pixel amid
// others codes longer, so it must buy a clear gain.
constexpr int kClearlyNearer = 30;

Rgb RgbOf(uint32_t colour) {
    return Rgb{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}

// The rows of one pass over rect: target and base from the frame, out
// from the indices.
struct Row {
    const uint32_t *t;
    const uint32_t *b;
    uint8_t *out;
};

template <typename Visit>
void ForEachRow(const FramePixels &frame, uint8_t *indices, Visit visit) {
    const Rect rect = frame.rect;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y)
        visit(Row{frame.target + At(rect.left, y, frame.screen), frame.base + At(rect.left, y, frame.screen),
                  indices + static_cast<size_t>(y - rect.top) * rect.width});
}

// The census: the painted pixels (neither transparent nor left as shown)
// into planner. False when it cannot allocate; *needSlot when the frame
// needs a transparent entry.
bool Census(const FramePixels &frame, bool first, ColourPlanner *planner, Rgb *row, bool *needSlot) {
    uint64_t unchanged = 0;
    bool anyTransparent = false;
    const Rect rect = frame.rect;
    for (int32_t y = rect.top; y < rect.top + rect.height; ++y) {
        uint32_t n = 0;
        for (int32_t x = rect.left; x < rect.left + rect.width; ++x) {
            const size_t i = At(x, y, frame.screen);
            if (frame.target[i] == kTransparentPixel) anyTransparent = true;
            else if (frame.target[i] == frame.base[i]) ++unchanged;
            else row[n++] = RgbOf(frame.target[i]);
        }
        if (n && !planner->AddRow(row, n)) return false;
    }
    *needSlot = anyTransparent || (!first && unchanged * kWorthAnEntry >= rect.area());
    return planner->Finish();
}

// Every painted pixel (all opaque ones when no entry is kept for those
// left as shown) to an entry of the refitted palette; colours gets the
// entries. False when out of memory.
bool MapRefitted(const FramePixels &frame, const ColourPlanner &planner, bool needSlot, uint8_t *indices,
                 uint32_t *colours) {
    PaletteRefit refit;
    if (!refit.Start(planner.colours(), planner.colourCount())) return false;
    auto painted = [needSlot](const Row &r, int32_t x) {
        return r.t[x] != kTransparentPixel && !(needSlot && r.t[x] == r.b[x]);
    };
    const int32_t width = frame.rect.width;
    ForEachRow(frame, indices, [&](const Row &r) {
        for (int32_t x = 0; x < width; ++x) r.out[x] = painted(r, x) ? refit.Map(r.t[x]) : 0;
    });
    for (int round = 0; round < wingif::quantize::kRefitRounds; ++round) {
        refit.NextRound();
        ForEachRow(frame, indices, [&](const Row &r) {
            for (int32_t x = 0; x < width; ++x)
                if (painted(r, x)) r.out[x] = refit.Remap(r.t[x], r.out[x]);
        });
    }
    for (int i = 0; i < refit.count(); ++i) colours[i] = refit.colours()[i];
    return true;
}

// An ordered dither over the refitted colours: each painted pixel takes the
// entry nearest its colour moved by a 4 x 4 Bayer threshold of its place
// on the screen, so a pixel that stays the same takes the same entry of
// the same palette, frame after frame (error diffusion carries errors
// along rows and flickers). The amplitude, +-15 a channel, about half the
// spacing of 256 colours over a photograph.
void MapOrdered(const FramePixels &frame, const uint32_t *colours, int count, bool needSlot, uint8_t *indices) {
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Rgb palette[kMaxTableColours];
    for (int i = 0; i < count; ++i) palette[i] = RgbOf(colours[i]);
    wingif::quantize::PaletteSearch search;
    search.Build(palette, count);
    const Rect rect = frame.rect;
    ForEachRow(frame, indices, [&](const Row &r) {
        const int32_t y = rect.top + static_cast<int32_t>((r.out - indices) / rect.width);
        for (int32_t x = 0; x < rect.width; ++x) {
            const uint32_t c = r.t[x];
            if (c == kTransparentPixel || (needSlot && c == r.b[x])) continue;
            const int offset = kBayer[y & 3][(rect.left + x) & 3] * 2 - 15;
            auto channel = [&](int shift) {
                const int v = static_cast<int>((c >> shift) & 0xFF) + offset;
                return v < 0 ? 0 : v > 255 ? 255 : v;
            };
            r.out[x] = static_cast<uint8_t>(search.Nearest(channel(16), channel(8), channel(0)));
        }
    });
}

// The dithered mapping: the planner maps every pixel of the rows.
bool MapDithered(const FramePixels &frame, ColourPlanner *planner, Rgb *row, uint8_t *indices, uint32_t *colours) {
    bool ok = true;
    const int32_t width = frame.rect.width;
    ForEachRow(frame, indices, [&](const Row &r) {
        for (int32_t x = 0; x < width; ++x) row[x] = RgbOf(r.t[x]);
        ok = ok && planner->MapRow(row, static_cast<uint32_t>(width), r.out);
    });
    for (int i = 0; i < planner->colourCount(); ++i) {
        const Rgb c = planner->colours()[i];
        colours[i] = kOpaqueAlpha | uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
    }
    return ok;
}

// The entries into table, each once, less the nearest pair's one when
// transparency needs an entry of the limit's; remap takes each planned entry
// to its index in table.
void FillTable(const uint32_t *colours, int planned, bool needSlot, int limit, ColourTable *table, uint8_t *remap) {
    table->Clear();
    for (int i = 0; i < planned; ++i) table->Add(colours[i]);
    int dropped = -1, keptFor = -1;
    if (needSlot && table->count() >= limit) {
        int best = INT32_MAX;
        for (int a = 0; a < planned; ++a)
            for (int b = a + 1; b < planned; ++b) {
                const int d = PaletteRefit::DistanceOf(colours[a], colours[b]);
                if (d < best) best = d, dropped = b, keptFor = a;
            }
        table->Clear();
        for (int i = 0; i < planned; ++i)
            if (i != dropped) table->Add(colours[i]);
    }
    for (int i = 0; i < planned; ++i) remap[i] = static_cast<uint8_t>(table->Find(colours[i == dropped ? keptFor : i]));
}

}  // namespace

QuantisedFrame QuantiseFrame(const FramePixels &frame, bool first, Dither dither, int limit, ColourTable *table,
                             uint8_t *own, uint8_t *classes, uint8_t *scratch) {
    QuantisedFrame result;
    ColourPlanner planner;
    planner.SetDither(dither == Dither::kDiffusion);
    planner.SetMaxColours(limit);
    Rgb *row = reinterpret_cast<Rgb *>(scratch);
    bool needSlot = false;
    if (!Census(frame, first, &planner, row, &needSlot)) return result;
    uint32_t colours[kMaxTableColours];
    const bool mapped = dither == Dither::kDiffusion ? MapDithered(frame, &planner, row, own, colours)
                                                     : MapRefitted(frame, planner, needSlot, own, colours);
    if (!mapped) return result;
    if (dither == Dither::kOrdered) MapOrdered(frame, colours, planner.colourCount(), needSlot, own);

    uint8_t remap[kMaxTableColours] = {};
    FillTable(colours, planner.colourCount(), needSlot, limit, table, remap);
    const int transparent = needSlot ? table->count() : -1;
    ForEachRow(frame, own, [&](const Row &r) {
        uint8_t *cls = classes + (r.out - own);
        for (int32_t x = 0; x < frame.rect.width; ++x) {
            r.out[x] = remap[r.out[x]];
            cls[x] = kPaint;
            if (transparent < 0) continue;
            const uint32_t entry = table->colour(r.out[x]);
            // Where what is shown is clearly nearer than the entry, keep it;
            // where the entry is what is shown, either shows the same.
            if (r.t[x] == kTransparentPixel || r.t[x] == r.b[x] ||
                (r.b[x] != kTransparentPixel && PaletteRefit::DistanceOf(r.b[x], r.t[x]) + kClearlyNearer <=
                                                    PaletteRefit::DistanceOf(entry, r.t[x])))
                cls[x] = kClear;
            else if (entry == r.b[x])
                cls[x] = kEither;
        }
    });
    result.ok = true;
    result.transparentIndex = transparent;
    result.bits = ColourTable::BitsFor(table->count() + (needSlot ? 1 : 0));
    return result;
}

}  // namespace wingif::wingifx
