#pragma once
#include <cstdio>
#include <functional>
#include <string>

// Whole files in and out, by the names the game uses (see sys::ResolvePath).

// Reads the whole file into `bytes`; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::string& bytes);

// Writes a temporary file beside the target and renames it over the old one, so an interrupted
// save leaves the old file whole. False (with a warning) when that fails.
bool WriteWholeFile(const char* path, const std::string& bytes);

// Writes a file through "<path>.tmp" and puts it in place of `path` only when every write
// succeeded (`write` returns false on a failed write). A failure is logged and leaves the old
// file whole.
bool SaveThroughTemporary(const char* path, const std::function<bool(FILE*)>& write);

// The two halves of SaveThroughTemporary, for saves of several files that replace the old ones
// only when every new one is whole. WriteTemporary writes, flushes and syncs `temporary` (removed
// and logged on failure); PutInPlace renames it over `target` and syncs the folder. A refused rename
// removes the temporary, unless it is kept for a reader that finishes an interrupted save.
bool WriteTemporary(const std::string& temporary, const std::function<bool(FILE*)>& write);
bool PutInPlace(const std::string& temporary, const std::string& target, bool keepOnFailure = false);

