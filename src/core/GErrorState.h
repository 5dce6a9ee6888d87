#pragma once

// The run's error code and its message, shown once at the end of the run.
class GErrorState {
public:
    GErrorState() = default;
    ~GErrorState() = default;
    GErrorState(const GErrorState&) = delete;
    GErrorState& operator=(const GErrorState&) = delete;
};
