#pragma once

// The streamed music player and its worker thread.
class GMusicStream {
public:
    GMusicStream() = default;
    ~GMusicStream() = default;
    GMusicStream(const GMusicStream&) = delete;
    GMusicStream& operator=(const GMusicStream&) = delete;
};
