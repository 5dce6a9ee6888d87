#pragma once

class GApp;

// The 2D graphics and sound-sample server of the application.
class GraphicServer {
public:
    explicit GraphicServer(GApp* app) : m_app(app) {}
    ~GraphicServer() = default;
    GraphicServer(const GraphicServer&) = delete;
    GraphicServer& operator=(const GraphicServer&) = delete;

    void UnloadAll() {}

private:
    GApp* m_app;
};
