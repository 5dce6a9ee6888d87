#pragma once
// Single-instance lock: one running copy of the game per user.
namespace sys {

struct InstanceLock;

// Takes the named lock. Returns null when another holder (this or another process) has it.
InstanceLock* AcquireInstanceLock(const char* name);
void ReleaseInstanceLock(InstanceLock* lock);

} // namespace sys
