#pragma once

class CGameApp;

// Stand-in for the graphic-resource list until the widget toolkit arrives: the pixmap sets and
// fonts a mode keeps loaded while it runs.
class GResourceList {
public:
    explicit GResourceList(CGameApp* app) : m_app(app) {}
    GResourceList(const GResourceList&) = delete;
    GResourceList& operator=(const GResourceList&) = delete;

private:
    CGameApp* m_app;
};
