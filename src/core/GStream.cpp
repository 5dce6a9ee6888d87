/*
 * Moves bytes between memory and a file, in one direction per open stream. Serialize picks reading
 * or writing from m_loading, and both paths meet in Transfer, which calls RawRead or RawWrite
 * directly or, with a progress callback, chunk by chunk. Open or Attach must succeed before any
 * transfer, because Transfer refuses while m_ok is 0. For a saving stream, Close decides whether
 * the temporary file replaces the target.
 */
#include "core/GStream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysSearchPath.h"

int GStream::Serialize(void* data, size_t length)
{
    return m_loading ? ReadChunked(data, length) : WriteChunked(data, length);
}

int GStream::WriteChunked(const void* data, size_t length)
{
    return Transfer(static_cast<unsigned char*>(const_cast<void*>(data)), length, false);
}

int GStream::ReadChunked(void* data, size_t length)
{
    return Transfer(static_cast<unsigned char*>(data), length, true);
}

// Moves a block; with a progress callback it goes in pieces that complete the current chunk, and
// the callback hears of every completed chunk.
int GStream::Transfer(unsigned char* data, size_t length, bool reading)
{
    // A call against the stream's direction moves nothing and leaves the buffer untouched.
    if (!m_ok || (m_loading != 0) != reading) return 0;
    auto raw = [this, reading](unsigned char* at, size_t n) {
        return reading ? RawRead(at, n) : RawWrite(at, n);
    };
    if (!m_progress) return raw(data, length);

    // With chunk size 1000, fill 300 and length 2500, the loop moves 700 and then 1000 bytes,
    // reporting each, and leaves 800 for the call below as the new fill.
    while (static_cast<size_t>(m_chunkFill) + length >= static_cast<size_t>(m_chunkSize)) {
        // SetProgress may have lowered the chunk size below what the current chunk already
        // holds: that chunk is complete, and no byte more goes into it.
        const size_t part = m_chunkFill < m_chunkSize ? static_cast<size_t>(m_chunkSize - m_chunkFill) : 0;
        const int done = part > 0 ? raw(data, part) : 1;
        m_total += part;
        data += part;
        length -= part;
        m_chunkFill = 0;
        if (!done) {
            m_ok = 0;
            m_progress->Failed();
            return 0;
        }
        m_progress->Progress(m_total, m_progressValue);
    }
    int done = raw(data, length);
    m_total += length;
    m_chunkFill += static_cast<int>(length);
    return done;
}

void GStream::SetProgress(GStreamProgress* progress, uint64_t startTotal, int chunkSize)
{
    m_progress = progress;
    m_total = startTotal;
    // A chunk of 0 bytes would never complete a transfer: the smallest chunk is one byte.
    m_chunkSize = std::clamp(chunkSize, 1, kMaxChunkSize);
}

void GStream::ResetTransferState()
{
    m_ok = 0;
    m_loading = 0;
    m_progress = nullptr;
    m_progressValue = 0;
    m_total = 0;
    m_chunkSize = kDefaultChunkSize;
}

GFileStream::~GFileStream()
{
    // A saving stream destroyed without an explicit Close still puts its file in place here.
    Close();
}

int GFileStream::Open(const char* path, int load)
{
    // Finishes an earlier save first, while its paths and write-failure flag still belong to it.
    Close();
    ResetTransferState();
    if (!path || !*path) return 0;
    if (load) {
        m_file = sys::OpenFile(path, "rb");
        if (!m_file) return 0;
        m_loading = 1;
    } else {
        m_savePath = sys::ResolvePath(path);
        m_tempPath = m_savePath + ".tmp";
        m_writeFailed = false;
        m_file = sys::OpenFile(m_tempPath.c_str(), "wb");
        if (!m_file) {
            // Close takes a non-empty m_savePath as the mark of a saving stream, so a leftover
            // path would make it attempt the rename after a later Attach.
            m_savePath.clear();
            m_tempPath.clear();
            return 0;
        }
        m_ok = 1;
        return m_ok;
    }
    // A reading stream is ok unless the file has nothing to read.
    int first = std::fgetc(m_file);
    if (first != EOF) {
        // The probed byte goes back, so the first read still gets it.
        std::ungetc(first, m_file);
        m_ok = 1;
    }
    return m_ok;
}

// An empty file gives 0 but is still owned and closed by the stream; only null leaves nothing to
// own.
int GFileStream::Attach(FILE* file)
{
    Close();
    ResetTransferState();
    m_status = 0;
    m_chunkFill = 0;
    if (!file) return 0;
    m_file = file;
    m_loading = 1;
    std::rewind(m_file);
    int first = std::fgetc(m_file);
    if (first != EOF) {
        std::ungetc(first, m_file);
        m_ok = 1;
    }
    return m_ok;
}

void GFileStream::Close()
{
    if (!m_file) return;
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts like that of a write.
    bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_ok = 0;
    if (m_savePath.empty()) return;

    bool replaced = false;
    if (closed && !m_writeFailed) {
        replaced = sys::RenameOver(m_tempPath.c_str(), m_savePath.c_str());
        if (!replaced) LogWarning("Cannot replace %s", m_savePath.c_str());
    } else {
        LogWarning("Writing %s failed; the file is left as it was", m_savePath.c_str());
    }
    if (!replaced) sys::RemoveFile(m_tempPath.c_str());
    m_savePath.clear();
    m_tempPath.clear();
}

int GFileStream::Seek(int64_t position)
{
    // fseek takes a long; where that has 32 bits, positions above 2147483647 are refused instead
    // of being cut short.
    if (!m_file || position < 0 || position > LONG_MAX) return 0;
    return std::fseek(m_file, static_cast<long>(position), SEEK_SET) == 0 ? 1 : 0;
}

int64_t GFileStream::Tell()
{
    return m_file ? static_cast<int64_t>(std::ftell(m_file)) : 0;
}

int GFileStream::RawWrite(const void* data, size_t length)
{
    if (!m_file) return 0;
    bool done = std::fwrite(data, 1, length, m_file) == length;
    // Stays set until the next Open for saving, so one short write bars the replacement even if
    // later writes succeed.
    if (!done) m_writeFailed = true;
    return done ? 1 : 0;
}

int GFileStream::RawRead(void* data, size_t length)
{
    if (!m_file) {
        std::memset(data, 0, length);
        return 0;
    }
    size_t got = std::fread(data, 1, length, m_file);
    // If 4 bytes are asked for and 1 arrives, the other 3 become zero and the result is 0.
    if (got < length) std::memset(static_cast<unsigned char*>(data) + got, 0, length - got);
    return got == length ? 1 : 0;
}

void SearchFileOnPath(char* path, size_t size)
{
    if (!path || !*path || size == 0) return;
    std::string found = sys::FindOnSearchPath(path);
    if (found.empty()) return;
    // The terminator needs room too: a buffer of 260 holds at most 259 characters.
    if (found.size() >= size) {
        LogWarning("Path of %s too long: %s", path, found.c_str());
        return;
    }
    std::memcpy(path, found.c_str(), found.size() + 1);
}
