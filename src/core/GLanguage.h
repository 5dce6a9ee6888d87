#pragma once
#include <cstddef>
#include <string>

#include "core/GStringList.h"

class GAppBase;

// A numbered text: a message number and its text, or a language's position and its name.
struct GLangEntry {
    int number = 0;
    std::string text;
};

// One row of the built-in English message table.
struct GLangRow {
    int number;
    const char* ids;    // the row's name in language files
    const char* text;
};
extern const GLangRow kLanguageTable[];
extern const int kLanguageRowCount;

// Message texts by number: those of the chosen language, loaded from its scrambled ".lng" file in
// the data's language folder, and the built-in English table for every number without one.
// In language mode the texts come from configuration section lang instead, and the ".lng" file
// and an ".inl" table fragment are written from them at the end of the run.
class GLanguage {
public:
    GLanguage();
    ~GLanguage() = default;
    GLanguage(const GLanguage&) = delete;
    GLanguage& operator=(const GLanguage&) = delete;

    // The loaded text of `number` when a language is loaded and has one, else the built-in
    // English text, else "". Valid until the next load.
    const char* GetString(int number) const;

    // Lists the languages of the application's language folder and loads the file of `name`.
    // 1 when loaded (or `name` is empty: built-in texts only); 0 when the file cannot be read or
    // is damaged (reported in the warning log), and the built-in texts serve.
    int LoadLanguages(GAppBase* app, const char* name);

    // Language mode: the texts of `name` (null: "English") from configuration section lang, whose
    // subsections are the languages; a missing text is written there in English. A name that is
    // not among them leaves the built-in texts.
    void LoadFromConfig(const char* name);

    // Language mode, at the end of the run: stores the current texts in section lang and writes
    // them as the ".inl" table fragment (a warning when the file cannot be written).
    void WriteInl(GAppBase* app);

    // The file names of the current language: "<language folder><name>.lng" and ".inl".
    std::string FileName(GAppBase* app, const char* extension) const;

    // Writes the current texts as the language's ".lng" file; 0 when it cannot be written.
    int WriteLng(GAppBase* app);

    // The one scrambling of language files, in both directions: byte i is XORed with the low
    // byte of the i-th output of the generator seeded with 0x3A.
    static void Scramble(unsigned char* data, std::size_t size);

    const char* Name() const { return name_; }
    int Selected() const { return selected_; }
    const GStringList<GLangEntry>& Languages() const { return languages_; }

private:
    bool SetName(const char* name);
    void Forget();
    int Fail(const char* path, const char* why);

    GStringList<GLangEntry> languages_{10, 5};   // {position, name} of the languages found
    char name_[256] = {};                        // empty: built-in texts only
    int selected_ = -1;                          // position of the current language
    GStringList<GLangEntry> texts_{200, 50};     // {number, text}, sorted by number
};

// The text of `number` from the engine's language store.
const char* GetLangString(int number);
