#pragma once

// The file format of the shipped metro database and of every file the store
// and the generator write: the codec's first format (PBKDF2-HMAC-SHA1 over
// 4,000 iterations, 1,024-byte pages, no HMAC). The compatibility setting
// alone selects it; the three after it name its parts, so a reader sees the
// format here. They take effect only when run right after the key is set and
// before the first read: run before the key, they are ignored without an
// error and the file comes out in the engine's newest format.
inline constexpr const char *kCipherFormatStatements[] = {
    "PRAGMA cipher_compatibility = 1;",
    "PRAGMA cipher_use_hmac = OFF;",
    "PRAGMA kdf_iter = 4000;",
    "PRAGMA cipher_page_size = 1024;",
};
