#pragma once

// Timed on-screen message lines.
class GMessageList {
public:
    explicit GMessageList(int lastId) : m_lastId(lastId) {}
    ~GMessageList() = default;
    GMessageList(const GMessageList&) = delete;
    GMessageList& operator=(const GMessageList&) = delete;

private:
    int m_lastId;
};
