#pragma once

// The name of a file system for sqlite3_open_v2: the library's own, except
// that while a connection holds a lock on its database file the file's size
// is asked of the system once instead of at each place the library asks for
// it (three times per read transaction in this version of the library). The
// files, their format, locking and every result stay those of the library's
// own file system. Null when it could not be set up: open with the default.
const char *lockedFileSizeVfs();
