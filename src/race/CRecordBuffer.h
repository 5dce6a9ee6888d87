#pragma once
#include <cstddef>
#include <cstdint>

// The game record stream: typed records back to back, kept while recording is on. It lives as
// long as the application, starts empty with both flags off and is not cleared between races.
// A record is, little-endian and unpadded: type (u32), value (u32, the simulation tick), payload
// length n (u8), then n payload bytes.
class CRecordBuffer {
public:
    static constexpr int kGrowStep = 0x40000;     // bytes added at a time
    static constexpr int kSpareBytes = 1024;      // kept free after every record
    static constexpr int kHeaderSize = 9;
    // Record types: the truck controls of one local car (payload: the 28 control bytes, then the
    // car's start slot as int32) and the free camera's pose; 193, 197 and 198 are accepted too.
    static constexpr uint32_t kTypeControls = 191;
    static constexpr uint32_t kTypeCamera = 196;
    static constexpr int kControlsPayload = 32;

    // One record read back; payload points into the stream.
    struct Record {
        uint32_t type = 0;
        uint32_t value = 0;
        int length = 0;
        const uint8_t* payload = nullptr;
    };

    // Allocation of the grown stream; null is a failed allocation.
    using Allocator = uint8_t* (*)(std::size_t bytes);

    CRecordBuffer() { Clear(); }
    ~CRecordBuffer() { Free(); }
    CRecordBuffer(const CRecordBuffer&) = delete;
    CRecordBuffer& operator=(const CRecordBuffer&) = delete;

    // An empty stream (no data, length and capacity 0), both flags off.
    void Clear();
    // Appends one record while recording is on and the type is accepted; the stream grows so
    // that kSpareBytes stay free after it. 1 when appended; 0 when dropped (not recording, a type
    // not accepted, a payload over 255 bytes, or a failed growth, which drops the whole stream).
    int Append(uint32_t type, uint32_t value, const void* payload, int length);
    // kGrowStep more bytes, the new ones zero, the contents kept; a failed allocation drops the
    // stream (data freed, length and capacity 0, recording off) and gives 0.
    int Grow();
    // Frees the data.
    void Free();
    static bool IsAccepted(uint32_t type);

    // Reads the record at *offset and moves *offset past it; 0 at the end of the stream or when
    // the rest does not hold a whole record.
    int Next(int* offset, Record& out) const;

    const uint8_t* Data() const { return data; }
    int Length() const { return length; }
    int Capacity() const { return capacity; }

    int32_t recording = 0;
    int32_t playing = 0;   // a stream is played back: local sampling stops
    // Tests make growth fail with their own.
    Allocator allocate = nullptr;

private:
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
};
