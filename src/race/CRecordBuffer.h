#pragma once

// The game record stream.
class CRecordBuffer {
public:
    CRecordBuffer() = default;
    ~CRecordBuffer() = default;
    CRecordBuffer(const CRecordBuffer&) = delete;
    CRecordBuffer& operator=(const CRecordBuffer&) = delete;
};
