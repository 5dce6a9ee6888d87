/*
 * Sets up the application's graphics members and loads its pixmap archives in list order.
 */
#include "gfx2d/GApp.h"

#include "core/GDataFiles.h"

GApp::GApp() : graphics(this), messageList(-1) {}

GApp::~GApp() = default;

int GApp::LoadPixmapArchives()
{
    const GStringList<GDataFile>& archives = dataFiles.pixmapArchives;
    for (int i = 0; i < archives.Count(); ++i) {
        const GDataFile* entry = archives[i];
        // Skipped entries are no failure, so an empty list still returns 1.
        if (!entry || !entry->HasSets()) continue;
        if (!graphics.LoadSetFile(static_cast<uint32_t>(entry->SetIdForDepth(32)), entry->path, false)) return 0;
    }
    return 1;
}
