#pragma once

// The configuration store: a tree of case-insensitive sections of string values.
class GConfig {
public:
    GConfig() = default;
    ~GConfig() = default;
    GConfig(const GConfig&) = delete;
    GConfig& operator=(const GConfig&) = delete;

    void Close() {}
};
