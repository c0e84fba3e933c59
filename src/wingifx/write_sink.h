// Where an animation writer's bytes go: a new file (written under a
// temporary name beside the target and renamed over it when complete), a
// caller's callback, or memory. Every sink keeps the system's error of
// its first failed write.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <optional>

#include "common/file_io.h"
#include "common/global_memory.h"
#include "wingifx/system_path.h"

namespace wingif::wingifx {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // False when the bytes were not all taken; error() then says why.
    virtual bool Write(const void *bytes, uint32_t size) = 0;
    // The animation is complete: a file sink flushes and renames its
    // temporary file to the target. False on failure (error() set); the
    // target is then as it was.
    virtual bool Commit() { return true; }
    // Whether bytes already written can be written again (Rewrite).
    virtual bool CanRewrite() const { return false; }
    // Writes size bytes at offset over bytes already written; the next
    // Write still appends.
    virtual bool Rewrite(uint64_t offset, const void *bytes, uint32_t size) { return false; }
    // The system's (or the callback's) error of the failure, 0 when none.
    uint32_t error() const { return error_; }

protected:
    uint32_t error_ = 0;
};

// Bytes to a caller's callback: a non-zero result is its error.
using WriteFunction = int(WINAPI *)(void *context, const void *bytes, size_t size);

class CallbackSink : public ByteSink {
public:
    CallbackSink(WriteFunction write, void *context) : write_(write), context_(context) {}
    bool Write(const void *bytes, uint32_t size) override;

private:
    WriteFunction write_;
    void *context_;
};

// Bytes to a growing block of movable memory (tests, fuzzing, callers
// who want the file in memory).
class MemorySink : public ByteSink {
public:
    MemorySink() = default;
    ~MemorySink() override;
    MemorySink(const MemorySink &) = delete;
    MemorySink &operator=(const MemorySink &) = delete;
    bool Write(const void *bytes, uint32_t size) override;
    bool CanRewrite() const override { return true; }
    bool Rewrite(uint64_t offset, const void *bytes, uint32_t size) override;
    const uint8_t *data() const { return data_; }
    uint64_t size() const { return size_; }
    // Empties it, keeping the memory.
    void Clear() {
        size_ = 0;
        error_ = 0;
    }

private:
    GlobalBlock block_;
    uint8_t *data_ = nullptr;   // the block, locked while it is held
    uint64_t size_ = 0;
    uint64_t capacity_ = 0;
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

    // 0 when the temporary file is open; otherwise the system's error
    // (io::CheckRenameTarget's for a refused target).
    uint32_t Open(const WCHAR *path, FileCreate mode);
    bool Write(const void *bytes, uint32_t size) override;
    bool CanRewrite() const override { return true; }
    bool Rewrite(uint64_t offset, const void *bytes, uint32_t size) override;
    bool Commit() override;

private:
    bool Flush();

    // Creates the temporary file under a name no one has taken.
    uint32_t CreateTemporary(const WCHAR *path);

    SystemPath target_;
    SystemPath temporary_;
    FileCreate mode_ = FileCreate::kNew;
    std::optional<wingif::io::NewFile> file_;   // names temporary_, which stays put while it is open
    GlobalBlock bufferBlock_;
    uint8_t *buffer_ = nullptr;   // locked for the sink's life
    uint32_t buffered_ = 0;
    bool failed_ = false;
};

}  // namespace wingif::wingifx
