#pragma once
#include <cstdint>
#include <vector>

class GApp;
class GraphicServer;

// The pixmap sets and fonts a mode keeps loaded while it runs: acquired together when the mode
// starts, released together when it ends. Owners call ReleaseAll before the list goes; the
// destructor releases nothing.
class GResourceList {
public:
    explicit GResourceList(GApp* app);
    GResourceList(const GResourceList&) = delete;
    GResourceList& operator=(const GResourceList&) = delete;

    int AddSet(uint32_t setId);                    // returns the entry's index
    int AddFont(uint32_t fontId, bool select);     // with select, the font is selected after acquiring
    // Acquires every entry in order, even after a failure; 1 when all succeeded.
    int AcquireAll();
    // Releases every entry in order and empties the list (the font to select stays recorded).
    void ReleaseAll();
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        GraphicServer* graphics;
        uint32_t id;
        bool font;
    };
    std::vector<Entry> m_entries;
    uint32_t m_selectFont = 0;
    GraphicServer* m_graphics;
};
