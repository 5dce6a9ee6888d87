#pragma once
#include <cstdint>
#include <string>

#include "core/GStream.h"

class GNodeData;

// Reads of the world's binary files at offsets that come from the files themselves: every
// offset and size is tested against the file's length before a byte moves.
namespace worldfile {

// Whether `length` bytes at `offset` lie inside a file of `fileSize` bytes.
inline bool Fits(uint64_t offset, uint64_t length, uint64_t fileSize)
{
    return offset <= fileSize && length <= fileSize - offset;
}

// 1 when the bytes lie inside the file and were read.
inline bool ReadAt(GStream& stream, uint64_t fileSize, uint64_t offset, void* data, size_t length)
{
    if (!Fits(offset, length, fileSize)) return false;
    if (length == 0) return true;
    return stream.Seek(static_cast<int64_t>(offset)) && stream.RawRead(data, length);
}

} // namespace worldfile

// Deletes every record of a node-data chain that no node took; the chain becomes null.
void DeleteNodeDataChain(GNodeData*& chain);

// The name without its trailing digits and blanks ("tree12" and "tree 7" give "tree"), at most
// 1023 characters.
std::string StripTrailingDigits(const char* name);
