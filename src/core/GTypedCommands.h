#pragma once

// Typed debug commands: keywords typed in game matched against a command table.
class GTypedCommands {
public:
    GTypedCommands() = default;
    ~GTypedCommands() = default;
    GTypedCommands(const GTypedCommands&) = delete;
    GTypedCommands& operator=(const GTypedCommands&) = delete;
};
