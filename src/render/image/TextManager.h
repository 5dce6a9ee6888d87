#pragma once

// The texture registry and its cache.
class TextManager {
public:
    TextManager() = default;
    ~TextManager() = default;
    TextManager(const TextManager&) = delete;
    TextManager& operator=(const TextManager&) = delete;

    // Stand-ins until the texture manager is built: no settings, no texture folders.
    void ReadConfig() {}
    void ScanTextureFolders() {}
};
