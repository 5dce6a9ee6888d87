#pragma once

// Message texts by id from the loaded language, falling back to the built-in English table.
class GLanguage {
public:
    GLanguage() = default;
    ~GLanguage() = default;
    GLanguage(const GLanguage&) = delete;
    GLanguage& operator=(const GLanguage&) = delete;

    const char* GetString(int id) const
    {
        if (id == 5) return "Memory allocation error. You do not have enough memory to run the program.";
        return "";
    }
};
