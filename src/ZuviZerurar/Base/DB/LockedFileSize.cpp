#include "ZuviZerurar/Base/DB/LockedFileSize.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Why a kept size stays true: the size of a database file changes only by a
// write or truncation, which the library makes with an exclusive lock, and
// nobody gets an exclusive lock while another connection holds a shared one
// (other processes included: the locks are the system's). So between taking
// a shared or higher lock and the next lock change, the size can only change
// through this handle's own writes and truncations. Every lock change, write,
// truncation and file control forgets the kept size. Journal and temporary
// files are never locked, so their sizes are always asked.
struct KeptSizeFile {
    sqlite3_file base; // first: the library sees this as its sqlite3_file
    int lock;
    bool sizeKept;
    sqlite3_int64 size;
    // The library's own file, placed right after this header.
    sqlite3_file *real() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};
static_assert(sizeof(KeptSizeFile) % alignof(sqlite3_int64) == 0);

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;

KeptSizeFile *kept(sqlite3_file *f) {
    return reinterpret_cast<KeptSizeFile *>(f);
}
sqlite3_file *real(sqlite3_file *f) {
    return kept(f)->real();
}
const sqlite3_io_methods &methods(sqlite3_file *f) {
    return *real(f)->pMethods;
}

int fileClose(sqlite3_file *f) {
    return methods(f).xClose(real(f));
}
int fileRead(sqlite3_file *f, void *buffer, int amount, sqlite3_int64 offset) {
    return methods(f).xRead(real(f), buffer, amount, offset);
}
int fileWrite(sqlite3_file *f, const void *buffer, int amount, sqlite3_int64 offset) {
    kept(f)->sizeKept = false;
    return methods(f).xWrite(real(f), buffer, amount, offset);
}
int fileTruncate(sqlite3_file *f, sqlite3_int64 size) {
    kept(f)->sizeKept = false;
    return methods(f).xTruncate(real(f), size);
}
int fileSync(sqlite3_file *f, int flags) {
    return methods(f).xSync(real(f), flags);
}
int fileSize(sqlite3_file *f, sqlite3_int64 *size) {
    KeptSizeFile *k = kept(f);
    if (k->sizeKept) {
        *size = k->size;
        return SQLITE_OK;
    }
    const int rc = methods(f).xFileSize(real(f), size);
    if (rc == SQLITE_OK && k->lock >= SQLITE_LOCK_SHARED) {
        k->size = *size;
        k->sizeKept = true;
    }
    return rc;
}
int fileLock(sqlite3_file *f, int level) {
    KeptSizeFile *k = kept(f);
    k->sizeKept = false;
    const int rc = methods(f).xLock(real(f), level);
    if (rc == SQLITE_OK)
        k->lock = level;
    return rc;
}
int fileUnlock(sqlite3_file *f, int level) {
    KeptSizeFile *k = kept(f);
    k->sizeKept = false;
    const int rc = methods(f).xUnlock(real(f), level);
    // After a failed unlock nothing is assumed about the lock held.
    k->lock = rc == SQLITE_OK ? level : SQLITE_LOCK_NONE;
    return rc;
}
int fileCheckReservedLock(sqlite3_file *f, int *result) {
    return methods(f).xCheckReservedLock(real(f), result);
}
int fileControl(sqlite3_file *f, int op, void *argument) {
    kept(f)->sizeKept = false; // a size hint, a pragma...: nothing is assumed
    return methods(f).xFileControl(real(f), op, argument);
}
int fileSectorSize(sqlite3_file *f) {
    return methods(f).xSectorSize(real(f));
}
int fileDeviceCharacteristics(sqlite3_file *f) {
    return methods(f).xDeviceCharacteristics(real(f));
}
int fileShmMap(sqlite3_file *f, int page, int pageSize, int extend, void volatile **out) {
    return methods(f).xShmMap(real(f), page, pageSize, extend, out);
}
int fileShmLock(sqlite3_file *f, int offset, int n, int flags) {
    return methods(f).xShmLock(real(f), offset, n, flags);
}
void fileShmBarrier(sqlite3_file *f) {
    methods(f).xShmBarrier(real(f));
}
int fileShmUnmap(sqlite3_file *f, int deleteFlag) {
    return methods(f).xShmUnmap(real(f), deleteFlag);
}
int fileFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out) {
    return methods(f).xFetch(real(f), offset, amount, out);
}
int fileUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page) {
    return methods(f).xUnfetch(real(f), offset, page);
}

// One table per version of the library's own methods: a file shows the
// version its real file has, so the library never calls what it lacks.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
    return {version,
            fileClose,
            fileRead,
            fileWrite,
            fileTruncate,
            fileSync,
            fileSize,
            fileLock,
            fileUnlock,
            fileCheckReservedLock,
            fileControl,
            fileSectorSize,
            fileDeviceCharacteristics,
            fileShmMap,
            fileShmLock,
            fileShmBarrier,
            fileShmUnmap,
            fileFetch,
            fileUnfetch};
}
const sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2),
                                       methodsOfVersion(3)};

int vfsOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    KeptSizeFile *k = kept(file);
    k->lock = SQLITE_LOCK_NONE;
    k->sizeKept = false;
    sqlite3_file *r = k->real();
    r->pMethods = nullptr;
    const int rc = g_base->xOpen(g_base, name, r, flags, outFlags);
    // A real file with methods is closed through them even when opening
    // failed, so this one then has methods too.
    file->pMethods = r->pMethods ? &kMethods[std::clamp(r->pMethods->iVersion, 1, 3) - 1] : nullptr;
    return rc;
}

const char *registerVfs() {
    g_base = sqlite3_vfs_find(nullptr);
    if (!g_base)
        return nullptr;
    g_vfs = *g_base;
    g_vfs.szOsFile = int(sizeof(KeptSizeFile)) + g_base->szOsFile;
    g_vfs.zName = "quorvane-kept-size";
    g_vfs.xOpen = vfsOpen;
    g_vfs.pNext = nullptr;
    return sqlite3_vfs_register(&g_vfs, 0) == SQLITE_OK ? g_vfs.zName : nullptr;
}

} // namespace

const char *lockedFileSizeVfs() {
    static const char *const name = registerVfs();
    return name;
}
