#pragma once

// Operating-system information and memory status.
class GOsInfo {
public:
    GOsInfo() = default;
    ~GOsInfo() = default;
    GOsInfo(const GOsInfo&) = delete;
    GOsInfo& operator=(const GOsInfo&) = delete;
};
