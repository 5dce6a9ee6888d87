#pragma once

class GView;

// Tyre tracks.
class GTrack {
public:
    GTrack() = default;
    ~GTrack() = default;
    GTrack(const GTrack&) = delete;
    GTrack& operator=(const GTrack&) = delete;

    // Queues the tracks one view sees. No tracks are laid yet.
    void Draw(GView* view) {}
};
