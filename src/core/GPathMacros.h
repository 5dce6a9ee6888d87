#pragma once
#include <string>
#include <vector>

// Path macros expanded in every configured folder: "$(start)", the folder part of the first word
// left on the command line, and the macros defined with "-def NAME=VALUE" ("$(NAME)"). Names
// compare without regard to case.
class GPathMacros {
public:
    GPathMacros() = default;
    ~GPathMacros() = default;
    GPathMacros(const GPathMacros&) = delete;
    GPathMacros& operator=(const GPathMacros&) = delete;

    // Takes the "-def" options out of the word list (see GCommandLine.h) and remembers the
    // current folder as the start folder.
    void Init(int* count, char** words);

    // `text` with every macro replaced by its value, macros inside values included, in the
    // system's form (sys::NativePath). A macro that leads back to itself (directly or through
    // others) is expanded once and its inner reference left as it stands. With `makeAbsolute` a
    // relative result gets the start folder in front.
    std::string Expand(const char* text, int makeAbsolute) const;

    // The current folder at Init, followed by the system's separator.
    const std::string& StartDir() const { return startDir_; }

private:
    // Defines or replaces the macro of the full name (with "$(" and ")"); new ones go in front.
    void Define(const std::string& name, const std::string& value);

    struct Macro {
        std::string name;
        std::string value;
    };
    void ExpandInto(const std::string& text, std::string& out, std::vector<size_t>& active) const;

    std::vector<Macro> macros_;   // front of the list first
    std::string startDir_;
};
