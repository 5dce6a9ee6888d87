#pragma once

class GView;

// A particle emitter: the application keeps its emitters in a list linked through each one.
// The world moves them once a frame and has them queue their particles for each view.
class GEmitter {
public:
    GEmitter() = default;
    virtual ~GEmitter() = default;
    GEmitter(const GEmitter&) = delete;
    GEmitter& operator=(const GEmitter&) = delete;

    // Moves the emitter's particles on by one frame. No particles are emitted yet.
    virtual void Update() {}
    // Queues the particles one view sees. No particles are emitted yet.
    virtual void DrawParticles(GView* view) {}

    GEmitter* next = nullptr;
};
