// The encrypted-database library is loaded at the first call into it, not
// when the process starts: it and the crypto library it needs are a large
// part of what the dynamic loader would otherwise map and relocate before
// main(), and the app's first call comes from a worker while the home screen
// builds. The definitions below stand in for the library's entry points that
// our code calls, and forward to the library's own. A function of the
// library that is not listed here fails to link: add it to the list.

#include <sqlite3.h>

#include <cstdarg>
#include <dlfcn.h>

namespace {

void *library() {
    static void *const handle = dlopen(QV_SQLCIPHER_SONAME, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// The library's own definition of name: dlsym on the library's handle looks
// there first, never at the stand-ins of this program.
template <class Function> Function entry(const char *name) {
    void *lib = library();
    return lib ? reinterpret_cast<Function>(dlsym(lib, name)) : nullptr;
}

} // namespace

// Without the library no connection ever opens, so no other call can reach
// the library with a handle; the stand-ins then answer a failure.
#define QV_FORWARD(result, name, parameters, arguments, failure)                                   \
    extern "C" result name parameters {                                                            \
        static const auto real = entry<decltype(&name)>(#name);                                    \
        return real ? real arguments : failure;                                                    \
    }

// clang-format off
QV_FORWARD(int, sqlite3_close, (sqlite3 *db), (db), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_key, (sqlite3 *db, const void *key, int size), (db, key, size), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_rekey, (sqlite3 *db, const void *key, int size), (db, key, size),
           SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_exec,
           (sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **),
            void *context, char **error),
           (db, sql, callback, context, error), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_get_autocommit, (sqlite3 *db), (db), 1)
QV_FORWARD(int, sqlite3_prepare_v2,
           (sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **statement, const char **tail),
           (db, sql, bytes, statement, tail), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_step, (sqlite3_stmt *statement), (statement), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_reset, (sqlite3_stmt *statement), (statement), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_finalize, (sqlite3_stmt *statement), (statement), SQLITE_OK)
QV_FORWARD(int, sqlite3_changes, (sqlite3 *db), (db), 0)
QV_FORWARD(const char *, sqlite3_errmsg, (sqlite3 *db), (db), "no SQLCipher library")
QV_FORWARD(int, sqlite3_column_count, (sqlite3_stmt *statement), (statement), 0)
QV_FORWARD(int, sqlite3_column_type, (sqlite3_stmt *statement, int column), (statement, column),
           SQLITE_NULL)
QV_FORWARD(int, sqlite3_column_int, (sqlite3_stmt *statement, int column), (statement, column), 0)
QV_FORWARD(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt *statement, int column),
           (statement, column), 0)
QV_FORWARD(double, sqlite3_column_double, (sqlite3_stmt *statement, int column),
           (statement, column), 0.0)
QV_FORWARD(const unsigned char *, sqlite3_column_text, (sqlite3_stmt *statement, int column),
           (statement, column), nullptr)
QV_FORWARD(int, sqlite3_column_bytes, (sqlite3_stmt *statement, int column), (statement, column),
           0)
QV_FORWARD(int, sqlite3_bind_null, (sqlite3_stmt *statement, int index), (statement, index),
           SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_bind_int, (sqlite3_stmt *statement, int index, int value),
           (statement, index, value), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_bind_int64, (sqlite3_stmt *statement, int index, sqlite3_int64 value),
           (statement, index, value), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_bind_double, (sqlite3_stmt *statement, int index, double value),
           (statement, index, value), SQLITE_MISUSE)
QV_FORWARD(int, sqlite3_bind_text,
           (sqlite3_stmt *statement, int index, const char *text, int bytes,
            void (*destructor)(void *)),
           (statement, index, text, bytes, destructor), SQLITE_MISUSE)
QV_FORWARD(sqlite3_vfs *, sqlite3_vfs_find, (const char *name), (name), nullptr)
QV_FORWARD(int, sqlite3_vfs_register, (sqlite3_vfs *vfs, int makeDefault), (vfs, makeDefault),
           SQLITE_ERROR)
// clang-format on

extern "C" int sqlite3_open_v2(const char *path, sqlite3 **db, int flags, const char *vfs) {
    static const auto real = entry<decltype(&sqlite3_open_v2)>("sqlite3_open_v2");
    if (real)
        return real(path, db, flags, vfs);
    *db = nullptr;
    return SQLITE_CANTOPEN;
}

// The options this program sets: those without an argument and those with
// one int. Any other is refused as the library refuses a misuse.
extern "C" int sqlite3_config(int option, ...) {
    static const auto real = entry<decltype(&sqlite3_config)>("sqlite3_config");
    if (!real)
        return SQLITE_ERROR;
    switch (option) {
    case SQLITE_CONFIG_SINGLETHREAD:
    case SQLITE_CONFIG_MULTITHREAD:
    case SQLITE_CONFIG_SERIALIZED:
        return real(option);
    case SQLITE_CONFIG_MEMSTATUS: {
        va_list arguments;
        va_start(arguments, option);
        const int value = va_arg(arguments, int);
        va_end(arguments);
        return real(option, value);
    }
    default:
        return SQLITE_MISUSE;
    }
}
