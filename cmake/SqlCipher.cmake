# The encrypted-database engine, compiled from the source amalgamation that
# scripts/setup fetched and checked (pinned in cmake/sqlcipher-source.txt).
# Nothing is downloaded here: the kept archive is checked against the pinned
# SHA-512 again and unpacked into the build folder.
#
# Defines the static library qv_sqlcipher (SQLCipher with SQLite inside, and
# OpenSSL's libcrypto as its crypto provider) and QV_SQLCIPHER_VERSION.

set(_qv_pin ${CMAKE_SOURCE_DIR}/cmake/sqlcipher-source.txt)
file(STRINGS ${_qv_pin} _qv_pin_lines REGEX "^[a-z0-9_]+=")
foreach(_line ${_qv_pin_lines})
    string(REGEX MATCH "^([a-z0-9_]+)=(.*)$" _ "${_line}")
    set(_qv_pin_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
foreach(_key package_version sha512 amalgamation_dir sqlcipher_version sqlite_version)
    if(NOT _qv_pin_${_key})
        message(FATAL_ERROR "${_qv_pin} names no ${_key}")
    endif()
endforeach()
set(QV_SQLCIPHER_VERSION ${_qv_pin_sqlcipher_version})
set(QV_SQLCIPHER_SQLITE_VERSION ${_qv_pin_sqlite_version})

# The folder scripts/fetch-engine keeps the archive in.
if(DEFINED ENV{QV_CACHE_DIR})
    set(_qv_cache "$ENV{QV_CACHE_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(_qv_cache "$ENV{XDG_CACHE_HOME}/quorvane")
else()
    set(_qv_cache "$ENV{HOME}/.cache/quorvane")
endif()
set(QV_CACHE_DIR "${_qv_cache}" CACHE PATH "Where scripts/setup keeps the engine's source archive")
set(_qv_archive ${QV_CACHE_DIR}/sqlcipher-source-${_qv_pin_package_version}.tgz)
if(NOT EXISTS ${_qv_archive})
    message(FATAL_ERROR "The engine's source ${_qv_archive} is missing: run scripts/setup")
endif()
file(SHA512 ${_qv_archive} _qv_sha512)
if(NOT _qv_sha512 STREQUAL _qv_pin_sha512)
    message(FATAL_ERROR "${_qv_archive} is not the pinned engine source (its SHA-512 is "
        "${_qv_sha512}): run scripts/setup")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_qv_pin} ${_qv_archive})

# Unpacked once per pinned archive, so a reconfigure leaves the sources (and
# what was compiled from them) alone.
set(QV_SQLCIPHER_SOURCE_DIR ${CMAKE_BINARY_DIR}/sqlcipher)
set(_qv_stamp ${QV_SQLCIPHER_SOURCE_DIR}/archive.sha512)
set(_qv_unpacked "")
if(EXISTS ${_qv_stamp})
    file(READ ${_qv_stamp} _qv_unpacked)
endif()
if(NOT _qv_unpacked STREQUAL _qv_pin_sha512 OR NOT EXISTS ${QV_SQLCIPHER_SOURCE_DIR}/sqlite3.c)
    file(REMOVE_RECURSE ${QV_SQLCIPHER_SOURCE_DIR} ${CMAKE_BINARY_DIR}/sqlcipher-unpack)
    file(ARCHIVE_EXTRACT INPUT ${_qv_archive} DESTINATION ${CMAKE_BINARY_DIR}/sqlcipher-unpack
        PATTERNS ${_qv_pin_amalgamation_dir}/sqlite3.c ${_qv_pin_amalgamation_dir}/sqlite3.h)
    file(RENAME ${CMAKE_BINARY_DIR}/sqlcipher-unpack/${_qv_pin_amalgamation_dir}
        ${QV_SQLCIPHER_SOURCE_DIR})
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/sqlcipher-unpack)
    file(WRITE ${_qv_stamp} "${_qv_pin_sha512}")
endif()

enable_language(C)
add_library(qv_sqlcipher STATIC ${QV_SQLCIPHER_SOURCE_DIR}/sqlite3.c)
target_include_directories(qv_sqlcipher SYSTEM PUBLIC ${QV_SQLCIPHER_SOURCE_DIR})
# sqlite3_key and the other calls of the codec are declared only with this.
target_compile_definitions(qv_sqlcipher PUBLIC SQLITE_HAS_CODEC)
target_compile_definitions(qv_sqlcipher PRIVATE
    # What the codec needs: its hooks into the library's start and end, and
    # OpenSSL's libcrypto (from Debian) for AES and PBKDF2.
    SQLITE_EXTRA_INIT=sqlcipher_extra_init
    SQLITE_EXTRA_SHUTDOWN=sqlcipher_extra_shutdown
    SQLCIPHER_CRYPTO_OPENSSL
    # Temporary tables and indexes in memory, never in clear on disk.
    SQLITE_TEMP_STORE=2
    # Thread-safe as before: connections open with SQLITE_OPEN_NOMUTEX, one
    # thread at a time each, the library's shared state under its own locks.
    SQLITE_THREADSAFE=1
    # No code is ever loaded into the library.
    SQLITE_OMIT_LOAD_EXTENSION
    # The codec writes nothing to the program's standard error; failures
    # reach us as result codes.
    SQLCIPHER_OMIT_DEFAULT_LOGGING
    # What a configure script would find on this system.
    HAVE_STDINT_H=1 HAVE_INTTYPES_H=1 HAVE_USLEEP=1 HAVE_LOCALTIME_R=1 HAVE_GMTIME_R=1
    HAVE_MALLOC_USABLE_SIZE=1
    HAVE_STRCHRNUL=1 HAVE_FDATASYNC=1)
# Third-party code: its warnings are not ours to fix, so none count against
# QV_WERROR; no debug information (a slower compile, a much larger object).
target_compile_options(qv_sqlcipher PRIVATE -w -g0)
set_target_properties(qv_sqlcipher PROPERTIES
    POSITION_INDEPENDENT_CODE ON AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
if(QV_CCACHE)
    set_target_properties(qv_sqlcipher PROPERTIES C_COMPILER_LAUNCHER ${QV_CCACHE})
endif()
find_package(Threads REQUIRED)
target_link_libraries(qv_sqlcipher PUBLIC OpenSSL::Crypto Threads::Threads ${CMAKE_DL_LIBS} m)
