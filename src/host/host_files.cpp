// Files of the stand-in over POSIX descriptors, with the sharing rules of
// Windows: an open fails with ERROR_SHARING_VIOLATION when it asks for an
// access that an open handle does not share, or shares less than an open
// handle uses. Share mode 0 with any access is thus an exclusive open.
// CREATE_NEW never touches an existing file, but a device (a character
// device such as /dev/null, a FIFO) opens whatever the disposition, as
// Windows opens NUL or COM1; GetFileType tells it from a disk file. A
// directory opens only with backup semantics and no data access, as a
// look at what a name holds.
#include <windows.h>
#include "wingif_host.h"
#include "host_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr DWORD kDataAccess = GENERIC_READ | GENERIC_WRITE;

struct OpenFile {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    DWORD access = 0;  // GENERIC_READ / GENERIC_WRITE
    DWORD share = 0;   // FILE_SHARE_READ / FILE_SHARE_WRITE
};

// Never destroyed, like the memory registry: handles may be closed from
// static destructors.
std::mutex &Mutex() { static auto *m = new std::mutex; return *m; }
std::map<OpenFile *, OpenFile *> &Files() {
    static auto *f = new std::map<OpenFile *, OpenFile *>;
    return *f;
}

// Whether an open with access and share can coexist with an open handle.
// Opens without data access take no part in sharing.
bool Compatible(const OpenFile &open, DWORD access, DWORD share) {
    if ((access & kDataAccess) == 0 || (open.access & kDataAccess) == 0) return true;
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return false;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

std::string Utf8FromWide(LPCWSTR wide) {
    std::string out;
    for (const WCHAR *p = wide; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

OpenFile *Lookup(HANDLE h) {
    auto it = Files().find(static_cast<OpenFile *>(h));
    return it == Files().end() ? nullptr : it->second;
}

// The descriptor behind an open handle, looked up under the lock; false
// with ERROR_INVALID_HANDLE for a handle that is not open.
bool DescriptorOf(HANDLE h, int *fd) {
    std::lock_guard<std::mutex> lock(Mutex());
    OpenFile *f = Lookup(h);
    if (!f) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *fd = f->fd;
    return true;
}

// A failed open's errno as the system names it: a missing file, a
// missing folder on the way to it, a name too long for its file system.
DWORD OpenErrorOf(int error, const std::string &path) {
    if (error == EEXIST) return ERROR_FILE_EXISTS;
    if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    if (error == ENAMETOOLONG) return ERROR_FILENAME_EXCED_RANGE;
    if (error != ENOENT) return ERROR_ACCESS_DENIED;
    const size_t slash = path.find_last_of('/');
    struct stat folder;
    if (slash != std::string::npos && slash > 0 && ::stat(path.substr(0, slash).c_str(), &folder) != 0)
        return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                     DWORD disposition, DWORD attributes, HANDLE) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = Utf8FromWide(name);
    int flags = O_CLOEXEC;
    bool wantRead = (access & GENERIC_READ) != 0, wantWrite = (access & GENERIC_WRITE) != 0;
    flags |= wantWrite ? (wantRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> lock(Mutex());
    // Sharing is checked before the file is touched, so a refused
    // CREATE_NEW never creates anything.
    struct stat st;
    bool exists = ::stat(path.c_str(), &st) == 0;
    // A directory opens only for a look (backup semantics); a new file
    // cannot take its name.
    const bool directory = exists && S_ISDIR(st.st_mode);
    if (directory && disposition == CREATE_NEW) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (directory && (!(attributes & FILE_FLAG_BACKUP_SEMANTICS) || wantWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const bool device = exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    if (device) {
        flags &= ~(O_CREAT | O_EXCL | O_TRUNC);
        flags |= O_NONBLOCK;  // a FIFO without a writer must not hold the open
    }
    if (exists && disposition == CREATE_NEW && !device) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    if (exists) {
        for (auto &entry : Files()) {
            const OpenFile *other = entry.second;
            if (other->dev == st.st_dev && other->ino == st.st_ino && !Compatible(*other, access, share)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        SetLastError(OpenErrorOf(errno, path));
        return INVALID_HANDLE_VALUE;
    }
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto *f = new OpenFile{fd, st.st_dev, st.st_ino, access & kDataAccess, share};
    Files()[f] = f;
    SetLastError(exists && disposition == CREATE_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return f;
}

extern "C" BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED at) {
    if (read) *read = 0;
    int fd;
    if (!DescriptorOf(file, &fd)) return FALSE;
    if (host::detail::ShouldFail(host::detail::Fault::Read)) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    // A read at an offset reads there whatever the file pointer (threads
    // may share a handle so), then leaves the pointer after it.
    const off_t start = at ? static_cast<off_t>((static_cast<uint64_t>(at->OffsetHigh) << 32) | at->Offset) : 0;
    size_t done = 0;
    while (done < toRead) {
        ssize_t n = at ? ::pread(fd, static_cast<char *>(buffer) + done, toRead - done, start + static_cast<off_t>(done))
                       : ::read(fd, static_cast<char *>(buffer) + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(ERROR_READ_FAULT);
            if (read) *read = static_cast<DWORD>(done);
            return FALSE;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (at) ::lseek(fd, start + static_cast<off_t>(done), SEEK_SET);
    if (read) *read = static_cast<DWORD>(done);
    return TRUE;
}

extern "C" BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
    if (written) *written = 0;
    int fd;
    if (!DescriptorOf(file, &fd)) return FALSE;
    if (host::detail::ShouldFail(host::detail::Fault::Write)) {
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    size_t done = 0;
    while (done < toWrite) {
        ssize_t n = ::write(fd, static_cast<const char *>(buffer) + done, toWrite - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastError(errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
            if (written) *written = static_cast<DWORD>(done);
            return FALSE;
        }
        done += static_cast<size_t>(n);
    }
    if (written) *written = static_cast<DWORD>(done);
    return TRUE;
}

// A rename's errors as the system names them.
DWORD ErrorOfErrno(int error) {
    return error == ENOENT ? ERROR_FILE_NOT_FOUND : error == EEXIST ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED;
}

extern "C" BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (!from || !to) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string source = Utf8FromWide(from), target = Utf8FromWide(to);
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
        // A hard link fails on an existing name, as the move must.
        if (::link(source.c_str(), target.c_str()) != 0 || ::unlink(source.c_str()) != 0) {
            SetLastError(ErrorOfErrno(errno));
            return FALSE;
        }
        return TRUE;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
    int fd;
    if (!DescriptorOf(file, &fd)) return INVALID_SET_FILE_POINTER;
    int64_t offset = distance;
    if (distanceHigh) offset = (static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance);
    if (method != FILE_BEGIN && method != FILE_CURRENT && method != FILE_END) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (pos < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<int64_t>(pos) >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

extern "C" DWORD WINAPI GetFileType(HANDLE file) {
    int fd;
    if (!DescriptorOf(file, &fd)) return FILE_TYPE_UNKNOWN;
    struct stat st;
    if (::fstat(fd, &st) != 0) return FILE_TYPE_UNKNOWN;
    SetLastError(ERROR_SUCCESS);
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

extern "C" BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
    int fd;
    if (!DescriptorOf(file, &fd)) return FALSE;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *information = BY_HANDLE_FILE_INFORMATION{};
    information->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    information->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    information->nFileSizeLow = static_cast<DWORD>(st.st_size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    return TRUE;
}

// Fails, as on Windows, while the file is open without FILE_SHARE_DELETE
// (no open of the core shares deletion).
extern "C" BOOL WINAPI DeleteFileW(LPCWSTR name) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = Utf8FromWide(name);
    std::lock_guard<std::mutex> lock(Mutex());
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    for (auto &entry : Files()) {
        if (entry.second->dev == st.st_dev && entry.second->ino == st.st_ino) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return FALSE;
        }
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI CloseHandle(HANDLE handle) {
    std::lock_guard<std::mutex> lock(Mutex());
    OpenFile *f = Lookup(handle);
    if (!f) { SetLastError(ERROR_INVALID_HANDLE); return FALSE; }
    ::close(f->fd);
    Files().erase(f);
    delete f;
    return TRUE;
}

namespace host {
long OpenFiles() {
    std::lock_guard<std::mutex> lock(Mutex());
    return static_cast<long>(Files().size());
}
}  // namespace host

namespace {

// 100-ns intervals from 1601 to 1970, the offset of FILETIME to Unix time.
constexpr uint64_t kUnixEpochInFileTime = 116444736000000000ull;

FILETIME FileTimeOf(const struct timespec &at) {
    const uint64_t ticks = kUnixEpochInFileTime + static_cast<uint64_t>(at.tv_sec) * 10000000ull +
                           static_cast<uint64_t>(at.tv_nsec) / 100;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

}  // namespace

extern "C" BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
    if (!name || !information || level != GetFileExInfoStandard) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (::stat(Utf8FromWide(name).c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    auto *data = static_cast<WIN32_FILE_ATTRIBUTE_DATA *>(information);
    data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->ftCreationTime = FileTimeOf(st.st_ctim);
    data->ftLastAccessTime = FileTimeOf(st.st_atim);
    data->ftLastWriteTime = FileTimeOf(st.st_mtim);
    data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    data->nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) & 0xFFFFFFFF);
    return TRUE;
}

extern "C" void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    *time = FileTimeOf(now);
}
