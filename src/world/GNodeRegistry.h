#pragma once

// Pages of scene nodes.
class GNodeRegistry {
public:
    GNodeRegistry() = default;
    ~GNodeRegistry() = default;
    GNodeRegistry(const GNodeRegistry&) = delete;
    GNodeRegistry& operator=(const GNodeRegistry&) = delete;
};
