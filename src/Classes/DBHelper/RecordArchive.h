#pragma once

#include "Classes/Model/User/QvUser.h"

#include <QByteArray>

#include <optional>

// Records as keyed-archive bytes (the preferences keep them so), and back.
// Beside the store rather than in the records, which know nothing of the
// platform's archive format.
namespace RecordArchive {

// The user as archive bytes of its keyed form (QvUser::encodeWithCoder).
QByteArray archivedData(const QvUser &user);
// The user in the bytes; nullopt for bytes that are not an archive of one.
std::optional<QvUser> unarchiveUser(const QByteArray &data);

} // namespace RecordArchive
