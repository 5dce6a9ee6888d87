#pragma once
#include <cstdio>
#include <functional>

// Writes a file through "<path>.tmp" and puts it in place of `path` only when every write
// succeeded, so a crash or a full disk never leaves half a file where a whole one was.
// `write` returns false on a failed write. A failure is logged and leaves the old file whole.
bool SaveThroughTemporary(const char* path, const std::function<bool(FILE*)>& write);
