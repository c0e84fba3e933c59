// Both decoders on the same image: the production decoder must hand over
// what the reference one hands over, the same rows in the same order with
// the same spare bytes behind them, end with the same status, and leave
// nothing behind.
#pragma once

#include <gtest/gtest.h>

#include "coder_runner.h"
#include "decode_helpers.h"
#include "gif_walk.h"
#include "host_outstanding.h"
#include "wingif_host.h"

#include <algorithm>
#include <string>

namespace coder_test {

using testing_support::Coder;
using testing_support::RowCollector;
using testing_support::WalkedImage;

struct DecodeRun {
    int status = -1;
    RowCollector rows;   // with the spare bytes past each row
};

// One decoder on an image of the file at path. The callback answers
// stopResult at its delivery stopAt (0-based); failRead fails that read.
inline DecodeRun DecodeWith(Coder decode, const std::string &path, const WalkedImage &image, int stopAt = -1,
                            int stopResult = 0, long failRead = 0) {
    DecodeRun run;
    run.rows.Prepare(image.width, image.height, testing_support::RowDepthFor(image.bitsPerPixel));
    run.rows.spareBytes = wingif::kRowSpare;
    run.rows.stopAt = stopAt;
    run.rows.stopResult = stopResult;
    if (failRead) host::FailRead(failRead);
    run.status = testing_support::DecodeImageWith(decode, path, image, &RowCollector::Callback, &run.rows);
    host::ClearFaults();
    return run;
}

// Decodes with both decoders and expects the same; the reference run.
inline DecodeRun ExpectSameDecode(const std::string &path, const WalkedImage &image, int stopAt = -1,
                                  int stopResult = 0, long failRead = 0) {
    testing_support::Outstanding before;
    DecodeRun reference = DecodeWith(wingif::reference::RunReferenceDecoder, path, image, stopAt, stopResult, failRead);
    DecodeRun production = DecodeWith(wingif::RunDecoder, path, image, stopAt, stopResult, failRead);
    EXPECT_EQ(reference.status, production.status) << path;
    EXPECT_EQ(reference.rows.order, production.rows.order) << path;
    EXPECT_TRUE(reference.rows.rows == production.rows.rows) << path << ": rows differ";
    const auto &want = reference.rows.rows, &got = production.rows.rows;
    for (size_t i = 0; i < std::min(want.size(), got.size()); ++i)
        if (want[i] != got[i]) {
            size_t at = 0;
            while (want[i][at] == got[i][at]) ++at;
            ADD_FAILURE() << "first difference: delivery " << i << " row " << reference.rows.order[i] << " byte " << at
                          << " of " << reference.rows.rowBytes << "+" << wingif::kRowSpare << ": " << int(want[i][at])
                          << " vs " << int(got[i][at]) << " " << image.width << "x" << image.height << " bpp "
                          << image.bitsPerPixel;
            break;
        }
    EXPECT_EQ("", before.Leftover()) << path;
    return reference;
}

}  // namespace coder_test
