/*
 * Native stand-in for the part of <windows.h> that the portable core
 * (frame, container, codec) uses. Only the native Linux build sees this
 * header; the Windows build uses the real one. Types keep their Win32
 * widths where the core depends on them (WCHAR, WORD, DWORD are 16/16/32
 * bits); handles are pointers.
 */
#ifndef WINGIF_HOST_WINDOWS_H
#define WINGIF_HOST_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WINAPI
#define CALLBACK
#define APIENTRY

// Declares the Win32 types, constants and calls as plain C, so C and C++ sources share one set of
// declarations. Calls report failure through their return value and leave the reason for
// GetLastError, so a caller reads it before making another call. File handles run from CreateFileW
// to CloseHandle, memory handles from GlobalAlloc to GlobalFree, and slot indexes from TlsAlloc to
// TlsFree.
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Not long, which is 64 bits wide on 64-bit Linux; SetFilePointer relies on 32-bit halves.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef int32_t INT32;
typedef uint32_t UINT32;
// One UTF-16 code unit, unlike Linux's 32-bit wchar_t. File names are converted to UTF-8 with
// surrogate pairs joined: D83D DE00 becomes U+1F600.
typedef uint16_t WCHAR;
typedef char CHAR;
typedef size_t SIZE_T;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LRESULT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef BYTE *LPBYTE;
typedef DWORD *LPDWORD;
typedef LONG *PLONG;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef WCHAR *LPWSTR;
typedef const WCHAR *LPCWSTR;

// Opaque to callers: a file handle is looked up in a registry before use, and a movable memory
// handle is an odd token that points at nothing.
typedef void *HANDLE;
typedef void *HGLOBAL;
typedef void *HLOCAL;
// Pointers to distinct incomplete structs, so the compiler rejects an HDC passed as an HWND.
typedef struct HWND__ *HWND;
typedef struct HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
typedef struct HMENU__ *HMENU;
typedef struct HBITMAP__ *HBITMAP;
typedef struct HDC__ *HDC;
typedef struct HPALETTE__ *HPALETTE;
typedef struct HCURSOR__ *HCURSOR;

typedef struct SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;
// For a synchronous handle only the offset counts: ReadFile reads there
// and leaves the file pointer after the bytes read, as on Windows.
typedef struct OVERLAPPED {
    uintptr_t Internal;
    uintptr_t InternalHigh;
    // Low half of a 64-bit offset: OffsetHigh 1 with Offset 0x10 reads at 0x100000010. WriteFile
    // ignores the structure and writes at the file pointer.
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* Entry-point notifications */
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

/* Files */
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
#define CREATE_NEW 1
// Truncates an existing file; the open then succeeds with ERROR_ALREADY_EXISTS as last error, so a
// nonzero code alone does not mean failure.
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define FILE_ATTRIBUTE_NORMAL 0x80
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
// CreateFileW fails with this value, not null, whereas GlobalAlloc fails with null.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
// Also a valid low half: position 0x1FFFFFFFF returns 0xFFFFFFFF with a high half of 1. Only a
// last error other than ERROR_SUCCESS marks a failure.
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_WRITE_FAULT 29
#define ERROR_READ_FAULT 30
#define ERROR_INVALID_HANDLE 6
#define ERROR_DISCARDED 157
#define ERROR_NOT_LOCKED 158
#define ERROR_ALREADY_EXISTS 183
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_DISK_FULL 112
#define ERROR_FILENAME_EXCED_RANGE 206
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008

HANDLE WINAPI CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
// End of file is not an error: the call returns TRUE with a short count, or 0 when nothing is
// left.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov);
// Without distanceHigh the distance is signed. With it, distance is the unsigned low half, so
// moving back 16 bytes needs a high half of -1.
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
BOOL WINAPI CloseHandle(HANDLE handle);
#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003
DWORD WINAPI GetFileType(HANDLE file);
BOOL WINAPI DeleteFileW(LPCWSTR name);
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);
BOOL WINAPI MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);

/* File attributes by name, and the system clock */
typedef struct FILETIME {
    // Halves of a count of 100-ns ticks since 1601; one second after the Unix epoch is
    // 116444736010000000.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *LPFILETIME;
typedef struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;
typedef enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard } GET_FILEEX_INFO_LEVELS;
#define FILE_ATTRIBUTE_DIRECTORY 0x10
BOOL WINAPI GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID information);
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);
typedef struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    // Filled from the link count. The times, volume serial and file index stay zero, so they
    // cannot identify a file.
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;
// Only dwFileAttributes (FILE_ATTRIBUTE_DIRECTORY or _NORMAL) and the size.
BOOL WINAPI GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);

/* Movable global memory */
#define GMEM_FIXED 0x0000
// In GlobalAlloc it asks for a token handle; in GlobalReAlloc it lets a fixed or locked block
// move. LocalAlloc strips it, so its handle is the data address.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_DISCARDED 0x4000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL mem);
// FALSE also means the last lock was released. After two locks, unlocking gives TRUE, then FALSE
// with ERROR_SUCCESS, then FALSE with ERROR_NOT_LOCKED.
BOOL WINAPI GlobalUnlock(HGLOBAL mem);
// On null the old block is still allocated and must still be freed. On success keep the returned
// handle, as a moved fixed block gets a new one.
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
HGLOBAL WINAPI GlobalFree(HGLOBAL mem);
UINT WINAPI GlobalFlags(HGLOBAL mem);
SIZE_T WINAPI GlobalSize(HGLOBAL mem);
HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL mem);

/* Thread slots */
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)
// Index 0 is a valid slot, so test for failure against TLS_OUT_OF_INDEXES.
DWORD WINAPI TlsAlloc(void);
// A null result with ERROR_SUCCESS is an empty slot; an index not in use sets
// ERROR_INVALID_PARAMETER.
LPVOID WINAPI TlsGetValue(DWORD index);
BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);
// Releases the index but not what the stored pointers refer to; their owner must free that.
BOOL WINAPI TlsFree(DWORD index);

/* Strings */
#define CP_ACP 0
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                               LPWSTR destination, int destinationChars);

/* The few USER calls of the error box and the progress window. The native
 * stand-in creates no real window; it records what it was asked to do so
 * that tests can see it (wingif_host.h). */
#define MB_OK 0x00000000
#define MB_ICONWARNING 0x00000030
#define SB_CTL 2
#define WS_POPUP 0x80000000u
#define WS_VISIBLE 0x10000000u
#define SW_SHOWNORMAL 1
#define GWLP_HINSTANCE (-6)
int WINAPI MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
HWND WINAPI GetActiveWindow(void);
// Pointer-wide result, so an instance handle fetched with GWLP_HINSTANCE is not cut to 32 bits.
LONG_PTR WINAPI GetWindowLongPtrW(HWND window, int index);
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param);
BOOL WINAPI ShowWindow(HWND window, int command);
BOOL WINAPI UpdateWindow(HWND window);
BOOL WINAPI SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
int WINAPI SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
BOOL WINAPI DestroyWindow(HWND window);

#ifdef __cplusplus
}
#endif

#endif /* WINGIF_HOST_WINDOWS_H */
