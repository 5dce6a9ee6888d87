#pragma once
#include <string>

// Single-instance lock: one running copy of the game per user.
namespace sys {

struct InstanceLock;

// Takes the named lock. Returns null when another holder (this or another process) has it, or
// when the lock cannot be made at all: then `problem`, when given, says why in words for the user
// (it stays empty when another holder has the lock).
InstanceLock* AcquireInstanceLock(const char* name, std::string* problem = nullptr);
void ReleaseInstanceLock(InstanceLock* lock);

} // namespace sys
