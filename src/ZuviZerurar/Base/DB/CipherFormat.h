#pragma once

// The file format of the shipped metro database and of every file the store
// and the generator write: the codec's first format (PBKDF2-HMAC-SHA1 over
// 4,000 iterations, 1,024-byte pages with 16 reserved bytes for the IV, no
// HMAC).
//
// Before the key: makes that format the process's default for every key set
// from then on. A new file takes its page layout (the bytes reserved at the
// end of each page) from the settings in force when the key is set, and the
// library never shrinks that space afterwards, so settings given only after
// the key would leave a new file with the newer format's larger reserve.
inline constexpr const char *kCipherFormatBeforeKey = "PRAGMA cipher_default_compatibility = 1;";

// Right after the key and before the first read: the same format for this
// connection. The compatibility setting alone selects it; the three after it
// name its parts, so a reader sees the format here. Run before the key they
// are ignored without an error.
inline constexpr const char *kCipherFormatStatements[] = {
    "PRAGMA cipher_compatibility = 1;",
    "PRAGMA cipher_use_hmac = OFF;",
    "PRAGMA kdf_iter = 4000;",
    "PRAGMA cipher_page_size = 1024;",
};
