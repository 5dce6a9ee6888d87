#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/GMath.h"

// The configuration store: a tree of sections, each with named string values and named
// subsections; every name compares without regard to case. Values remember the file and line
// they were read from, so the tree goes back to the same files in the same order.

class GConfigItem;
class GConfigSection;

// Names one section of the tree; null is no section. A handle stays valid until its section (or
// one above it) is deleted, the tree is emptied or the store is destroyed.
using GConfigHandle = GConfigSection*;

// A case-insensitive map from names to owned items, with the store's fixed hashing: 31 buckets,
// the ELF hash of the lower-cased name (at most its first 255 characters), the newest entry first
// within a bucket. Enumeration follows bucket order; inserting an existing name replaces the item
// in place.
class GConfigMap {
public:
    static constexpr int kBuckets = 31;

    GConfigItem* Find(const char* name) const;
    // Stores `item` under `name` (replacing an entry of the same name); returns the stored item.
    GConfigItem* Insert(const char* name, std::unique_ptr<GConfigItem> item);
    bool Remove(const char* name);
    void Clear();
    std::size_t Size() const { return m_size; }

    // Every entry in enumeration order.
    template <class F> void ForEach(F&& f) const
    {
        for (const auto& bucket : m_buckets)
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) f(it->first, it->second.get());
    }

    // The one enumeration cursor of the map.
    void Rewind() { m_cursorBucket = 0; m_cursorIndex = 0; }
    const char* NextName();

    void CopyFrom(const GConfigMap& other);

private:
    using Entry = std::pair<std::string, std::unique_ptr<GConfigItem>>;
    static std::uint32_t Bucket(const char* name);
    Entry* FindEntry(const char* name);

    std::vector<Entry> m_buckets[kBuckets];   // each bucket oldest first
    std::size_t m_size = 0;
    int m_cursorBucket = kBuckets;
    std::size_t m_cursorIndex = 0;
};

class GConfigItem {
public:
    static constexpr int kNoLine = 0xFFFFF;   // not read from a file; sorts after every line

    virtual ~GConfigItem() = default;
    virtual std::unique_ptr<GConfigItem> Clone() const = 0;
    virtual int GetKind() const { return 0; }

    int line = kNoLine;
    int source = -1;
    std::string comment;   // empty: none
};

class GConfigValue : public GConfigItem {
public:
    std::unique_ptr<GConfigItem> Clone() const override { return std::make_unique<GConfigValue>(*this); }
    int GetKind() const override { return 1; }

    std::string text;
    // A kept line of a text file (see qvtext::LineKind): what every save writes in place of this
    // item, the line as the user wrote it with its own line end; empty for none. A kept line that
    // was read gives its key the text as read, and stays until the game gives the key a text of
    // its own (WriteValue with another text); an unread one gives no value and stays even then.
    std::string keptLine;
    // The kept line gave no value (the reader could not read it, or a later line of the key took
    // its place): ReadValue gives kUnreadLine, and the registry and binary forms leave it out. Such
    // a line is kept under its key when the key could be read, else under a comment item's name.
    bool unread = false;
};

class GConfigSection : public GConfigItem {
public:
    GConfigSection() = default;
    GConfigSection(const GConfigSection& other);
    GConfigSection& operator=(const GConfigSection&) = delete;

    std::unique_ptr<GConfigItem> Clone() const override { return std::make_unique<GConfigSection>(*this); }
    int GetKind() const override { return 0; }
    virtual int GetSectionKind() const { return 2; }

    // The line of this section's header in each file that has one: a section spread over several
    // files keeps its place in each of them.
    int HeaderLine(int sourceIndex) const;
    void SetHeaderLine(int sourceIndex, int lineIndex);

    GConfigMap values;
    GConfigMap subsections;
    std::vector<std::pair<int, int>> headerLines;   // (source, line)
};

// One text file of the folder form: its path relative to the folder ("\config.qv") and how many
// values are saved into it.
struct GConfigSource {
    std::string path;
    int count = 0;
};

// Walks the subsections of one section (one walk per section at a time).
struct GConfigEnum {
    GConfigHandle handle = nullptr;
    int count = 0;
};

// The interface every subsystem reads and writes the configuration through.
class GConfigBase {
public:
    static constexpr int kValueSize = 2000;
    static constexpr int kTextBuffers = 8;
    static constexpr int kTextBufferSize = 512;

    GConfigBase();
    virtual ~GConfigBase() = default;
    GConfigBase(const GConfigBase&) = delete;
    GConfigBase& operator=(const GConfigBase&) = delete;

    // The subsection of that name, created empty when missing; null for a null handle.
    virtual GConfigHandle OpenSubsection(GConfigHandle handle, const char* name) = 0;
    // root/name1/name2/name3, every missing level created; a null name ends the path there.
    virtual GConfigHandle Open(const char* name1, const char* name2, const char* name3) = 0;
    virtual GConfigHandle Open(const char* name1, const char* name2) = 0;
    virtual GConfigHandle Open(const char* name1) = 0;   // null: the root
    // 0 found (its text in `value`), 1 no such key, 2 the name is not a value, kUnreadLine the
    // key holds a kept line that could not be read (the file keeps it; a caller takes its default
    // and writes none beside it, which would shadow the user's mend of that line).
    static constexpr int kUnreadLine = 3;
    virtual int ReadValue(GConfigHandle handle, const char* key) = 0;
    // Stores the text in `value` under the key, replacing the whole entry; 1. A kept line of the
    // key that could not be read stays in its file as it stood, above the new value; one that was
    // read as this very text stays as it is (the game wrote back what it read).
    virtual int WriteValue(GConfigHandle handle, const char* key) = 0;
    virtual void CloseSection(GConfigHandle handle) = 0;
    virtual int CreateSubsection(GConfigHandle handle, const char* name) = 0;
    virtual int DeleteSubsection(GConfigHandle handle, const char* name) = 0;
    virtual int BeginSubsections(GConfigEnum* e, GConfigHandle handle) = 0;
    // 1 and the next subsection's name (owned by the store), or 0 when none is left.
    virtual int NextSubsection(GConfigEnum* e, const char** name) = 0;

    // ---- typed access: a getter never fails; a missing key gets the default, written back ----
    // Caller buffers take at most size - 1 characters (a longer text is cut).
    void GetString(const char* section, const char* key, char* buffer, std::size_t size, const char* def);
    void GetString2(const char* section, const char* subsection, const char* key, char* buffer,
                    std::size_t size, const char* def);
    void GetStringAt(GConfigHandle handle, const char* key, char* buffer, std::size_t size, const char* def);
    // The next of the eight rotating buffers: valid until eight more rotating calls.
    const char* GetText2(const char* section, const char* subsection, const char* key, const char* def);
    const char* GetText3(const char* section, const char* subsection, const char* subsubsection,
                         const char* key, const char* def);
    // Heap copies (new[]); the caller deletes them with delete[].
    char* GetStringDup(const char* section, const char* key, const char* def);
    char* GetStringDup2(const char* section, const char* subsection, const char* key, const char* def);
    char* GetStringDupAt(GConfigHandle handle, const char* key, const char* def);
    int GetInt(const char* section, const char* key, int def);
    int GetInt2(const char* section, const char* subsection, const char* key, int def);
    int GetIntAt(GConfigHandle handle, const char* key, int def);
    float GetFloat(const char* section, const char* key, float def);
    float GetFloat2(const char* section, const char* subsection, const char* key, float def);
    float GetFloat3(const char* section, const char* subsection, const char* subsubsection, const char* key,
                    float def);
    float GetFloatAt(GConfigHandle handle, const char* key, float def);
    // Colours are stored as "%03d %03d %03d" (red, green, blue).
    GColor24 GetColor(const char* section, const char* key, GColor24 def);
    GColor24 GetColorAt(GConfigHandle handle, const char* key, GColor24 def);

    // Setters write whether or not the store is read-only: 1, or 0 for no section (or a text
    // too long for a value).
    int SetString(const char* section, const char* key, const char* text);
    int SetString2(const char* section, const char* subsection, const char* key, const char* text);
    int SetInt(const char* section, const char* key, int v);
    int SetInt2(const char* section, const char* subsection, const char* key, int v);
    int SetFloat(const char* section, const char* key, float v);
    int SetFloat2(const char* section, const char* subsection, const char* key, float v);
    int SetFloat3(const char* section, const char* subsection, const char* subsubsection, const char* key,
                  float v);
    int SetFloatAt(GConfigHandle handle, const char* key, float v);

    // Colour text "%03d %03d %03d" (red, green, blue) into rgb[3]; a text of three reals
    // (with a decimal point) all at most 1.0 is taken as fractions of 255. Fewer than three
    // numbers: false.
    static bool ParseColorText(const char* text, int rgb[3]);

    char value[kValueSize];   // the text ReadValue found / WriteValue stores
    int readOnly = 0;         // getters do not write missing keys back
    char textBuffers[kTextBuffers][kTextBufferSize];
    int textIndex = 0;

protected:
    char* NextTextBuffer();
    // Copies text into `value`; false (with a warning) when it does not fit.
    bool SetValueText(const char* key, const char* text);
    bool GetValueAt(GConfigHandle handle, const char* key, const char* def);   // true: found
    const char* GetTextAt(GConfigHandle handle, const char* key, const char* def);
    const char* GetRotatingAt(GConfigHandle handle, const char* key, const char* def);
    // Runs f on the handle and releases it afterwards.
    template <class F> auto InSection(GConfigHandle handle, F&& f)
    {
        auto result = f(handle);
        CloseSection(handle);
        return result;
    }
    int SetTextAt(GConfigHandle handle, const char* key, const char* text);
};

// The store itself with its storage forms.
class GConfig : public GConfigBase {
public:
    enum Mode { kNone = 0, kRegistry = 1, kTextFile = 2, kFolder = 3, kBinary = 4 };

    explicit GConfig(int registryRoot = 0);
    ~GConfig() override;

    GConfigHandle OpenSubsection(GConfigHandle handle, const char* name) override;
    GConfigHandle Open(const char* name1, const char* name2, const char* name3) override;
    GConfigHandle Open(const char* name1, const char* name2) override;
    GConfigHandle Open(const char* name1) override;
    int ReadValue(GConfigHandle handle, const char* key) override;
    int WriteValue(GConfigHandle handle, const char* key) override;
    void CloseSection(GConfigHandle handle) override;
    int CreateSubsection(GConfigHandle handle, const char* name) override;
    int DeleteSubsection(GConfigHandle handle, const char* name) override;
    int BeginSubsections(GConfigEnum* e, GConfigHandle handle) override;
    int NextSubsection(GConfigEnum* e, const char** name) override;

    // ---- life cycle ----
    int OpenRegistry(const char* company, const char* program);
    void SetStorage(int mode, const char* location);
    int Reload();
    int Save();
    void Close();
    void Clear();   // empties the root section (its own line, source and comment stay)

    // ---- storage forms ----
    int LoadRegistry(int localMachine, const char* location);
    int SaveRegistry(int localMachine, const char* location);
    int OpenDirectory(const char* folder, int includeSubfolders);
    int SaveDirectory(const char* folder);
    int LoadTextFile(const char* path, int sourceIndex);
    int SaveTextFile(const char* path, int filter, int sourceIndex);
    int LoadBinary(const char* path);
    int SaveBinary(const char* path);

    // Reads one text file's bytes; 1 when it was read to its end, 0 when its first line is not
    // the "#QV v1.0" header (then nothing was stored). `name` labels warnings.
    int ParseText(const std::string& bytes, int sourceIndex, const char* name);

    const char* Location() const { return m_hasLocation ? m_location.c_str() : nullptr; }
    int StorageMode() const { return m_mode; }
    GConfigHandle Root() { return &m_root; }
    const std::vector<GConfigSource>& Sources() const { return m_sources; }

private:
    int ScanDirectory(const std::string& folder, const std::string& prefix, int includeSubfolders,
                      std::vector<int>& seen);
    void AssignSources(GConfigSection& section, int parentSource, int defaultSource);
    void WriteSectionText(std::string& out, const GConfigSection& section, int filter, int sourceIndex);
    int FindSource(const char* path) const;
    void SetLocation(const char* location);
    bool BeginLoad(const char* location, int mode);
    const GConfigValue* SetAsideKeptLine(GConfigSection& section, const char* key);
    GConfigValue* StoreItem(GConfigSection& section, const std::string& name, const std::string& text,
                            const std::string& comment, bool isComment, int lineIndex, int sourceIndex);

    bool m_hasLocation = false;
    std::string m_location;
    int m_mode = kNone;
    int m_registryRoot = 0;
    GConfigSection m_root;
    std::vector<GConfigSource> m_sources;
};
