#pragma once
// What the program does to its process and its data folder before anything else runs.
#include <QString>

namespace process_setup {

// Files and folders this process creates are its owner's alone (umask 077), and the process
// leaves no core dump and cannot be read by a debugger of another user: a dump taken while
// a send window is open would hold a company's private key. False when the kernel refused.
bool harden();

// Large blocks (the columns of a long list) are mapped from the system and handed back to it
// when freed, always: with the allocator's moving threshold, a list read a second time would
// grow its columns inside the heap and the process would keep the room of both lists.
void tuneAllocator();

// Hands the free room inside the heap back to the system, after a long read has let go of
// much that the heap would otherwise keep (the rows of the list read before, the blocks each
// arriving row came in).
void returnFreeMemory();

// Gives the program's data folder what the installation ships in `shippedDir`: the
// installation settings when the folder has none yet (a copy the user may then edit), the
// translation file whenever it differs. The data and temp folders and the installation
// settings are made readable by their owner alone, also when an earlier version left them
// open. Returns an error text for the user, empty when all is well.
QString provideDataFolder(const QString& shippedDir);

// The folder beside the executable that holds what the installation ships.
QString shippedDir();

// Makes an existing file or folder of ours readable by its owner alone (0600 or 0700); a
// path owned by another user is left as it is. False when the mode could not be set.
bool makePrivate(const QString& path);

} // namespace process_setup
