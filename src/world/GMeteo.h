#pragma once

// Weather: rain and snow.
class GMeteo {
public:
    GMeteo() = default;
    ~GMeteo() = default;
    GMeteo(const GMeteo&) = delete;
    GMeteo& operator=(const GMeteo&) = delete;
};
