#pragma once

class GView;

// Weather: rain and snow.
class GMeteo {
public:
    GMeteo() = default;
    ~GMeteo() = default;
    GMeteo(const GMeteo&) = delete;
    GMeteo& operator=(const GMeteo&) = delete;

    // Once per frame, before the first view's weather is drawn. Nothing to update yet.
    void Update() {}
    // The rain or snow of one view. Nothing to draw yet.
    void Render(GView* view) {}
};
