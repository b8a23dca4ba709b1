/* libmpg123's configuration for wasm32 (Emscripten): what its configure step would find there. */
#ifndef VELMI_MPG123_CONFIG_H
#define VELMI_MPG123_CONFIG_H

#define PACKAGE_NAME "mpg123"
#define PACKAGE_VERSION "1.31.2"
#define DEFAULT_OUTPUT_MODULE "dummy"
#define PKGLIBDIR "lib/mpg123"
#define LT_MODULE_EXT ".so"

#define FRAME_INDEX 1
#define INDEX_SIZE 1000
#define GAPLESS 1
#define IEEE_FLOAT 1
#define CCALIGN 1
#define USE_NEW_HUFFTABLE 1

#define HAVE_ATOLL 1
#define HAVE_DIRENT_H 1
#define HAVE_INTTYPES_H 1
#define HAVE_LIMITS_H 1
#define HAVE_LOCALE_H 1
#define HAVE_STDIO_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRERROR 1
#define HAVE_STRING_H 1
#define HAVE_STRINGS_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TIME_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1

/* wasm32: 32-bit long, 64-bit off_t natively (no _FILE_OFFSET_BITS, no suffixed names). */
#define SIZEOF_LONG 4
#define SIZEOF_OFF_T 8
#define LFS_ALIAS_BITS 32
#define lfs_alias_t long

#define STDERR_FILENO 2
#define STDIN_FILENO 0
#define STDOUT_FILENO 1

#endif
