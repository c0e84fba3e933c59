// Where an animation writer's bytes go: a new file (written under a
// temporary name beside the target and renamed over it when complete), a
// caller's callback, or memory. A sink that fails keeps its first
// failure (its status and the system's error) and refuses every later
// call with it.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <optional>

#include "common/file_io.h"
#include "wingifx/pod_array.h"
#include "wingifx/system_path.h"
#include "wingifx/write_status.h"

namespace wingif::wingifx {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // kOk when the bytes were all taken; otherwise kNoMemory or kIoError
    // (error() then says why).
    virtual WriteStatus Write(const void *bytes, uint32_t size) = 0;
    // The animation is complete: a file sink flushes and renames its
    // temporary file to the target. On failure the target is as it was.
    virtual WriteStatus Commit() { return status_; }
    // Whether bytes already written can be written again (Rewrite).
    virtual bool CanRewrite() const { return false; }
    // Writes size bytes at offset over bytes already written; the next
    // Write still appends.
    virtual WriteStatus Rewrite(uint64_t offset, const void *bytes, uint32_t size) { return WriteStatus::kBadArgument; }
    // The first failure: kOk while there is none.
    WriteStatus status() const { return status_; }
    // What its first kIoError came from: the system's error, the stream's
    // HRESULT or the callback's code, as WgxWriterSystemError gives it;
    // 0 when none.
    uint32_t error() const { return error_; }

protected:
    // Keeps the first failure and returns it.
    WriteStatus Fail(WriteStatus status, uint32_t error) {
        if (status_ == WriteStatus::kOk) {
            status_ = status;
            error_ = error;
        }
        return status_;
    }
    // Forgets the failure (a memory sink that is emptied).
    void Reset() {
        status_ = WriteStatus::kOk;
        error_ = 0;
    }

private:
    WriteStatus status_ = WriteStatus::kOk;
    uint32_t error_ = 0;
};

// Bytes to a caller's callback: a non-zero result is its error.
using WriteFunction = int(WINAPI *)(void *context, const void *bytes, size_t size);

class CallbackSink : public ByteSink {
public:
    CallbackSink(WriteFunction write, void *context) : write_(write), context_(context) {}
    WriteStatus Write(const void *bytes, uint32_t size) override;

private:
    WriteFunction write_;
    void *context_;
};

// Bytes to a growing block of movable memory (tests, fuzzing, callers
// who want the file in memory).
class MemorySink : public ByteSink {
public:
    MemorySink() = default;
    MemorySink(const MemorySink &) = delete;
    MemorySink &operator=(const MemorySink &) = delete;
    WriteStatus Write(const void *bytes, uint32_t size) override;
    bool CanRewrite() const override { return true; }
    WriteStatus Rewrite(uint64_t offset, const void *bytes, uint32_t size) override;
    const uint8_t *data() const { return block_.get(); }
    uint64_t size() const { return size_; }
    // Empties it, keeping the memory.
    void Clear() {
        size_ = 0;
        Reset();
    }

private:
    animation::ByteBlock block_;   // its size is the capacity
    uint64_t size_ = 0;
};

enum class FileCreate { kNew, kReplace };

// A file sink. Open() looks at the target first: a device, a directory,
// or (unless kReplace) any existing entry is refused there and then. The
// bytes go, buffered, to a new temporary file of a short name of its own
// in the target's folder, so that a target name of any valid length
// leaves room for it; Commit() renames it over the target (MoveFileExW)
// and an uncommitted sink's file is deleted with it (io::NewFile). The
// target is never opened for reading or writing.
class FileSink : public ByteSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink &) = delete;
    FileSink &operator=(const FileSink &) = delete;

    // kOk when the temporary file is open; kNoMemory; otherwise kIoError
    // and error() the system's error (io::CheckRenameTarget's for a
    // refused target).
    WriteStatus Open(const WCHAR *path, FileCreate mode);
    WriteStatus Write(const void *bytes, uint32_t size) override;
    bool CanRewrite() const override { return true; }
    WriteStatus Rewrite(uint64_t offset, const void *bytes, uint32_t size) override;
    WriteStatus Commit() override;

private:
    WriteStatus Flush();

    // Open's work: 0 or the system's error (ERROR_NOT_ENOUGH_MEMORY when
    // memory runs out).
    uint32_t Prepare(const WCHAR *path, FileCreate mode);
    // Creates the temporary file under a name no one has taken.
    uint32_t CreateTemporary(const WCHAR *path);

    SystemPath target_;
    SystemPath temporary_;
    FileCreate mode_ = FileCreate::kNew;
    std::optional<wingif::io::NewFile> file_;   // names temporary_, which stays put while it is open
    animation::ByteBlock buffer_;
    uint32_t buffered_ = 0;
};

}  // namespace wingif::wingifx
