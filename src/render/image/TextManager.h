#pragma once

// The texture registry and its cache.
class TextManager {
public:
    TextManager() = default;
    ~TextManager() = default;
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;
};
