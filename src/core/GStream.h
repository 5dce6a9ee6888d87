#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// Told by a stream after every chunk of a transfer, so long loads can show progress.
class GStreamProgress {
public:
    virtual ~GStreamProgress() = default;
    // A chunk failed; the stream refuses further transfers.
    virtual void Failed() = 0;
    // One more chunk moved; total counts from the start value given to SetProgress.
    virtual void Progress(uint64_t total, int value) = 0;
};

// A binary stream whose Serialize moves bytes in the stream's own direction: into memory when it
// loads, out of memory when it saves, so one routine can both load and save a format. Values move
// as they lie in memory (little-endian in both builds).
class GStream {
public:
    static constexpr int kDefaultChunkSize = 16384;
    static constexpr int kMaxChunkSize = 1000;

    GStream() = default;
    virtual ~GStream() = default;
    GStream(const GStream&) = delete;
    GStream& operator=(const GStream&) = delete;

    virtual void Close() {}
    virtual void* GetData() { return m_data.get(); }
    virtual int IsLoading() { return m_loading; }
    virtual int GetStatus() { return m_status; }
    virtual int Seek(int64_t position) { return 1; }
    virtual int64_t Tell() { return 0; }
    virtual int Ser1(void* value) { return Serialize(value, 1); }
    virtual int Ser2(void* value) { return Serialize(value, 2); }
    virtual int Ser4(void* value) { return Serialize(value, 4); }
    virtual int Serialize(void* data, size_t length);
    virtual int WriteChunked(const void* data, size_t length);
    virtual int ReadChunked(void* data, size_t length);
    virtual void SetStatus(int status) { m_status = status; }
    // The chunk size is at most 1000 bytes and at least 1.
    virtual void SetProgress(GStreamProgress* progress, uint64_t startTotal, int chunkSize);
    virtual void SetProgressValue(int value) { m_progressValue = value; }
    // Whole blocks only: 1 when every byte moved.
    virtual int RawWrite(const void* data, size_t length) { return 0; }
    virtual int RawRead(void* data, size_t length) { return 0; }

    int IsOk() const { return m_ok; }
    int ChunkFill() const { return m_chunkFill; }

protected:
    void ResetTransferState();

    std::unique_ptr<unsigned char[]> m_data;   // memory streams only; none exist yet
    int m_loading = 0;
    int m_ok = 0;
    int m_status = 0;   // the users' word; the stream never changes it
    GStreamProgress* m_progress = nullptr;
    int m_progressValue = 0;
    uint64_t m_total = 0;
    int m_chunkSize = kDefaultChunkSize;
    int m_chunkFill = 0;

private:
    int Transfer(unsigned char* data, size_t length, bool reading);
};

// The file-backed stream. Paths resolve like every data path of the game (backslashes, any
// case). A saving stream writes beside the file and replaces it only when it closes after
// every write succeeded, so a failed or interrupted save leaves the old file as it was.
class GFileStream : public GStream {
public:
    GFileStream() = default;
    ~GFileStream() override;

    // Opens for binary reading (load != 0) or writing; the result is the ok flag. A reading
    // stream on an empty file is not ok.
    int Open(const char* path, int load);
    // Takes over a file the caller opened, as a loading stream from its start; the stream closes
    // it. The result is the ok flag.
    int Attach(FILE* file);

    void Close() override;
    int Seek(int64_t position) override;
    int64_t Tell() override;
    int RawWrite(const void* data, size_t length) override;
    // A short read fails, and the bytes it could not fill are zeroed.
    int RawRead(void* data, size_t length) override;

private:
    FILE* m_file = nullptr;
    std::string m_savePath;   // the file a saving stream replaces at Close
    std::string m_tempPath;
    bool m_writeFailed = false;
};

// Replaces a bare file name in the buffer (of `size` bytes) by the full path of the file where the
// system's search finds it; leaves the buffer as it was when nothing is found.
void SearchFileOnPath(char* path, size_t size = 260);
