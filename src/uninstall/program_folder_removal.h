// The uninstall removes the program folder itself. Started from the uninstall entry, the running
// program lies in that folder; Windows lets a running program be renamed, so it first moves
// itself into a new folder beside it (the removed folder) and leaves the program folder as its
// current folder, and then nothing of the program folder is in use. Only the removed folder is
// left for a command to delete once this program has ended, so nothing is ever deleted by the
// program folder's name after this run has let go of its lock.
#pragma once

#include "product/layout.h"

// Removes the program folder, after moving this program out of it when it runs from there.
// True when this program now lies in layout.removedDir, which is then for StartDeferredRemoval.
bool RemoveProgramFolder(const RunLayout& layout);
