// The status of every layer of the writer, from the byte sinks through the
// image data encoder to AnimationWriter. The exports map it to WgxStatus
// in one place (api_writer.cpp).
#pragma once

namespace wingif::wingifx {

enum class WriteStatus {
    kOk,
    kBadArgument,
    kBadFrame,       // the frame was refused; nothing was written or changed
    kNoMemory,
    kIoError,        // the sink's error() says why
    kFinished,       // the animation was finished already
    kFailedEarlier,  // a write failed before: the writer takes nothing more
    kOverBudget,     // the animation does not fit the byte budget
};

}  // namespace wingif::wingifx
