#pragma once

#include <QString>

// Where the application finds files: the read-only resources and the
// writable store (the documents folder). Stateless; safe from any thread.
class BSFileManager {
public:
    // The store path of a file name; the file need not exist.
    static QString pathForStore(const QString &fileName);
    // Path of the resource "name.suffix" (suffix null or "": the bare name), or null.
    static QString pathForResource(const QString &name, const QString &suffix);
    static bool fileExistsAtPath(const QString &path);
    // Replaces the store file with a copy of the resource. The old file is
    // kept when the resource is missing or the copy fails.
    static bool copyResourceToStore(const QString &name, const QString &suffix);
    // remove false: keeps an existing store file and answers true; copies
    // only when the store has none.
    static bool copyResourceToStore(const QString &name, const QString &suffix, bool remove);

private:
    static QString storeName(const QString &name, const QString &suffix);
    static bool copyFile(const QString &from, const QString &to);
};
