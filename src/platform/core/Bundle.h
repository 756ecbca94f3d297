#pragma once

#include <QString>

namespace platform {

// Read-only application resources. A name is looked up first in the data
// folder beside the executable (../share/quorvane, where generated files such
// as metro_db live), then among the compiled Qt resources (":/…" with the
// folders images, pages and strings). Tests may redirect the data folder.
class Bundle {
public:
    // Path of the resource "name.type" (type null or empty: the bare name), or
    // a null string when there is none. Qt resource paths start with ":/".
    static QString pathForResource(const QString &name, const QString &type);
    static QString resourceDirectory();
    static void setResourceDirectory(const QString &dir); // test seam; null restores
};

// The writable store (documents folder): AppDataLocation unless redirected.
QString documentsDirectory();
void setDocumentsDirectory(const QString &dir); // test seam; null restores

} // namespace platform
