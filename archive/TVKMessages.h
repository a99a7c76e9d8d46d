/*
 * Holds the exception texts as compile-time character arrays; a %1 in a text marks where a value,
 * such as a method number, a directory or a file name, is filled in before it is thrown.
 */
#pragma once

// The texts of the zip library's exceptions; callers and other programs
// match them, so they stay exactly as they are (odd spacing included).
namespace TVKMessages {

constexpr char PasswordTooLong[] = "Compression password longer than 80 characters";
constexpr char NoFileHeader[] = "Compressed file formats are illegal.We can not read file header information";
constexpr char WriteFileError[] = "Extracting data to a file error";
// This text and the next answer the same rule, that the memory-saving large-file mode serves only
// unencrypted deflated entries: this one when extracting, the next when compressing.
constexpr char LargeFileExtract[] = "Decompress algorithm only is the ZLIB and can notbe encrypted, and is mainly used for the compression of large files, and save memory";
constexpr char LargeFileCompress[] = "Algorithm can only be the ZLIB, and can not beencrypted, and is mainly used for the compression of largefiles, and save memory";
// %1 stands for the method number that was not recognised.
constexpr char UnknownMethod[] = "Unknown compression method %1";
constexpr char IndexOutOfBounds[] = "Access index out of bounds";
constexpr char MissingDirectory[] = "The directory %1 does not exist";
constexpr char WrongPassword[] = "File password is incorrect";
constexpr char CrcError[] = "File %1 CRC32 check error";
constexpr char DataError[] = "Compressed data errors";
constexpr char IncorrectExtractionPassword[] = "Incorrect extraction password";
constexpr char CannotHandle[] = "Can`t handle the compressed file";
constexpr char NoDuplicates[] = "String list does not allow duplicates";
constexpr char SortedListOperation[] = "Operation not allowed on sorted list";
constexpr char ListIndexOutOfBounds[] = "List index out of bounds (%1)";

} // namespace TVKMessages
