#pragma once

// Tyre tracks.
class GTrack {
public:
    GTrack() = default;
    ~GTrack() = default;
    GTrack(const GTrack&) = delete;
    GTrack& operator=(const GTrack&) = delete;
};
