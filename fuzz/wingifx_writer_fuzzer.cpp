// Writer round trip: screen size, frames (BGRA or indexed, few or many
// colours, transparency), delays, disposals and the sink come from the
// fuzzer's bytes; the animation is written to memory and read back by the
// library's reader and by giflib (composited as browsers do): every frame
// the writer took must show
// exactly what was given (or, for a frame of more than 255 colours, keep
// its transparent pixels transparent and its opaque ones opaque), with its
// delay and the loop count. Threads, the ordered dither and a byte budget
// come from the bytes too: the file must be the one a single thread
// writes, and under a budget either fit it (frames kept, their
// transparent pixels transparent) or give kOverBudget with nothing
// written.
#include "giflib_peer.h"
#include "giflib_render.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "wingifx/animation_writer.h"
#include "wingifx_render.h"

using namespace wingif::wingifx;

namespace {

constexpr int kMaxSide = 24;
constexpr int kMaxFrames = 6;

int WINAPI Collect(void *context, const void *bytes, size_t size) {
    auto *out = static_cast<std::vector<uint8_t> *>(context);
    out->insert(out->end(), static_cast<const uint8_t *>(bytes), static_cast<const uint8_t *>(bytes) + size);
    return 0;
}

struct Taken {
    std::vector<uint32_t> shown;   // 0xAARRGGBB, transparent 0
    uint16_t delay;
    bool exact;
};

// One call of the writer, kept to be made again on a writer of one thread.
struct Call {
    bool indexed;
    std::vector<uint8_t> indices, bgra, table;
    int colours, transparent;
    FrameSettings frame;
};

WriteStatus Add(AnimationWriter *writer, const Call &c, const WriterSettings &settings) {
    return c.indexed ? writer->AddIndexed(c.indices.data(), settings.width, settings.height, settings.width,
                                          c.table.data(), c.colours, c.transparent, c.frame)
                     : writer->AddBgra(c.bgra.data(), settings.width, settings.height, settings.width * 4, c.frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    WriterSettings settings;
    settings.width = in.ConsumeIntegralInRange(1, kMaxSide);
    settings.height = in.ConsumeIntegralInRange(1, kMaxSide);
    settings.repetitions = in.ConsumeIntegralInRange(wingif::kRepeatForever, 3);
    settings.alphaThreshold = in.ConsumeIntegral<uint8_t>();
    settings.dither = in.ConsumeBool();
    // Quality and the colour limit mostly as by default (exact frames).
    if (in.ConsumeBool()) settings.quality = in.ConsumeIntegralInRange(1, 100);
    if (in.ConsumeBool()) settings.maximumColours = in.ConsumeIntegralInRange(2, 256);
    settings.orderedDither = !settings.dither && in.ConsumeBool();
    settings.threads = in.ConsumeIntegralInRange(1, 4);
    if (in.ConsumeBool()) settings.maximumBytes = in.ConsumeIntegralInRange<uint64_t>(1, 4096);
    const bool exactSettings = settings.quality == 100 && settings.maximumColours == 256 && !settings.maximumBytes;
    bool exactSoFar = true;   // what is on screen: no quantised pixel left from before
    const bool callback = in.ConsumeBool();
    std::vector<uint8_t> collected;
    std::unique_ptr<ByteSink> sink;
    MemorySink *memory = nullptr;
    if (callback) {
        sink.reset(new CallbackSink(Collect, &collected));
    } else {
        memory = new MemorySink();
        sink.reset(memory);
    }
    std::unique_ptr<AnimationWriter> writer;
    if (AnimationWriter::Create(std::move(sink), settings, &writer) != WriteStatus::kOk) abort();

    const size_t pixels = static_cast<size_t>(settings.width) * settings.height;
    std::vector<Taken> taken;
    std::vector<Call> calls;
    const int frames = in.ConsumeIntegralInRange(1, kMaxFrames);
    for (int f = 0; f < frames && in.remaining_bytes() > 0; ++f) {
        FrameSettings frame;
        frame.delay = in.ConsumeIntegral<uint16_t>();
        frame.disposal = in.ConsumeIntegralInRange(kChooseDisposal, 3);
        // Colours from a small palette, mostly: repeats, exact frames.
        const int colours = in.ConsumeBool() ? in.ConsumeIntegralInRange(1, 300) : in.ConsumeIntegralInRange(1, 8);
        std::vector<uint32_t> palette(colours);
        for (uint32_t &c : palette) c = in.ConsumeIntegral<uint32_t>();
        const bool indexed = colours <= 256 && in.ConsumeBool();
        std::vector<uint8_t> indices(pixels), bgra(pixels * 4);
        Taken t{std::vector<uint32_t>(pixels), frame.delay, true};
        const int transparent = indexed ? in.ConsumeIntegralInRange(-1, colours - 1) : -1;
        // The frame repeats the one before where the fuzzer says so.
        const bool keep = !taken.empty() && in.ConsumeBool();
        for (size_t i = 0; i < pixels; ++i) {
            const int k = in.ConsumeIntegralInRange(0, colours - 1);
            indices[i] = static_cast<uint8_t>(k);
            uint32_t c = palette[k];
            if (keep && (i & 1)) c = taken.back().shown[i] ? taken.back().shown[i] : 0x7F000000u;
            bgra[4 * i] = static_cast<uint8_t>(c), bgra[4 * i + 1] = static_cast<uint8_t>(c >> 8);
            bgra[4 * i + 2] = static_cast<uint8_t>(c >> 16), bgra[4 * i + 3] = static_cast<uint8_t>(c >> 24);
            const bool clear = indexed ? k == transparent : (c >> 24) < settings.alphaThreshold;
            t.shown[i] = clear ? 0 : 0xFF000000u | (c & 0xFFFFFFu);
        }
        std::vector<uint8_t> table(static_cast<size_t>(colours) * 4);
        if (indexed) {
            for (int k = 0; k < colours; ++k) {
                table[4 * k] = static_cast<uint8_t>(palette[k]), table[4 * k + 1] = static_cast<uint8_t>(palette[k] >> 8);
                table[4 * k + 2] = static_cast<uint8_t>(palette[k] >> 16);
            }
            if (keep) {
                // Indexed frames take the table's colours only.
                for (size_t i = 0; i < pixels; ++i) {
                    const int k = indices[i];
                    t.shown[i] = k == transparent ? 0 : 0xFF000000u | (palette[k] & 0xFFFFFFu);
                }
            }
        }
        size_t distinct = 0;
        {
            std::vector<uint32_t> seen(t.shown);
            std::sort(seen.begin(), seen.end());
            distinct = std::unique(seen.begin(), seen.end()) - seen.begin();
        }
        // Static pixels keep what is shown, so a quantised frame's pixels
        // stay on screen until they change.
        t.exact = exactSettings && exactSoFar && distinct <= 255;
        calls.push_back(Call{indexed, indices, bgra, table, colours, transparent, frame});
        const WriteStatus status = Add(writer.get(), calls.back(), settings);
        // A fixed disposal may leave opaque what the frame shows
        // transparent; the writer refuses that frame and nothing else.
        if (status == WriteStatus::kBadFrame) continue;
        if (status != WriteStatus::kOk) abort();
        exactSoFar = exactSoFar && t.exact;
        taken.push_back(std::move(t));
    }
    if (taken.empty()) return 0;
    const WriteStatus finished = writer->Finish();
    const uint8_t *file = callback ? collected.data() : memory->data();
    const size_t fileSize = callback ? collected.size() : static_cast<size_t>(memory->size());
    if (finished == WriteStatus::kOverBudget && settings.maximumBytes) {
        if (fileSize != 0) abort();   // nothing reaches the sink
        return 0;
    }
    if (finished != WriteStatus::kOk) abort();
    if (settings.maximumBytes && fileSize > settings.maximumBytes) abort();
    // The file one thread writes into the same kind of sink.
    if (settings.threads != 1) {
        WriterSettings one = settings;
        one.threads = 1;
        std::vector<uint8_t> again;
        MemorySink *alone = callback ? nullptr : new MemorySink();
        std::unique_ptr<ByteSink> sink1(callback ? static_cast<ByteSink *>(new CallbackSink(Collect, &again)) : alone);
        std::unique_ptr<AnimationWriter> single;
        if (AnimationWriter::Create(std::move(sink1), one, &single) != WriteStatus::kOk) abort();
        for (const Call &c : calls) Add(single.get(), c, one);
        if (single->Finish() != WriteStatus::kOk) abort();
        const uint8_t *bytes1 = callback ? again.data() : alone->data();
        const size_t size1 = callback ? again.size() : static_cast<size_t>(alone->size());
        if (size1 != fileSize || memcmp(bytes1, file, fileSize) != 0) abort();
    }

    std::vector<testing_support::RenderedAnimation> readings(1);
    if (!testing_support::RenderWithWingifx(file, fileSize, &readings[0])) abort();
#ifdef WINGIF_HAVE_GIFLIB
    readings.emplace_back();
    if (!testing_support::RenderWithGiflib(file, fileSize, &readings[1])) abort();
#endif
    for (const testing_support::RenderedAnimation &r : readings) {
        if (r.width != settings.width || r.height != settings.height || r.repetitions != settings.repetitions) abort();
        if (r.frames.size() != taken.size()) abort();
        for (size_t f = 0; f < taken.size(); ++f) {
            if (r.delays[f] != taken[f].delay) abort();
            for (size_t i = 0; i < pixels; ++i) {
                const uint32_t want = taken[f].shown[i], got = r.frames[f][i];
                if (taken[f].exact ? got != want : (got == 0) != (want == 0)) abort();
            }
        }
    }
    return 0;
}
