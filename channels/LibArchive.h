#pragma once

#include <archive.h>
#include <archive_entry.h>

// The libarchive functions the 7z unpacker uses, with their own names.
#define ORB_LIBARCHIVE_FUNCTIONS(F)                                                                                    \
    F(archive_error_string)                                                                                            \
    F(archive_entry_filetype)                                                                                          \
    F(archive_entry_hardlink)                                                                                          \
    F(archive_entry_pathname)                                                                                          \
    F(archive_entry_pathname_utf8)                                                                                     \
    F(archive_entry_perm)                                                                                              \
    F(archive_entry_set_filetype)                                                                                      \
    F(archive_entry_set_pathname_utf8)                                                                                 \
    F(archive_entry_set_perm)                                                                                          \
    F(archive_entry_set_size)                                                                                          \
    F(archive_entry_set_symlink)                                                                                       \
    F(archive_entry_symlink)                                                                                           \
    F(archive_read_data_block)                                                                                         \
    F(archive_read_free)                                                                                               \
    F(archive_read_new)                                                                                                \
    F(archive_read_next_header)                                                                                        \
    F(archive_read_open_filename)                                                                                      \
    F(archive_read_support_format_7zip)                                                                                \
    F(archive_write_close)                                                                                             \
    F(archive_write_data)                                                                                              \
    F(archive_write_data_block)                                                                                        \
    F(archive_write_disk_new)                                                                                          \
    F(archive_write_disk_set_options)                                                                                  \
    F(archive_write_finish_entry)                                                                                      \
    F(archive_write_free)                                                                                              \
    F(archive_write_header)

// libarchive, opened by the first 7z package rather than linked: it brings
// seven libraries of its own (lzma, bz2, lz4, nettle, xml2, acl ...), which
// every start of the workbench would load before its window shows, while
// most installs are zip packages.
struct LibArchive
{
    // The library with every function above; null, once and for good, when
    // the library or one of the functions is missing.
    static const LibArchive *instance();

#define ORB_LIBARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
    ORB_LIBARCHIVE_FUNCTIONS(ORB_LIBARCHIVE_MEMBER)
#undef ORB_LIBARCHIVE_MEMBER
};
