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
    // Registration passes nest; nothing to load until the texture manager is built.
    void BeginRegistration() { ++m_registrationDepth; }
    int EndRegistration(int load)
    {
        if (m_registrationDepth > 0) --m_registrationDepth;
        return 1;
    }

private:
    int m_registrationDepth = 0;
};
