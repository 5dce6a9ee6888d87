#pragma once
#include <string>

// Whole files in and out, by the names the game uses (see sys::ResolvePath).

// Reads the whole file into `bytes`; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::string& bytes);

// Writes a temporary file beside the target and renames it over the old one, so an interrupted
// save leaves the old file whole. False (with a warning) when that fails.
bool WriteWholeFile(const char* path, const std::string& bytes);
