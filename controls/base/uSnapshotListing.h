#pragma once
// The snapshot folders listed once for many look-ups.

namespace tarvo {

// While one lives (the start, which writes no snapshot file), each snapshot
// folder is walked once and its file names looked up in that listing instead of
// a walk per control; a file put there meanwhile is found from its end on, as
// if it had come just after. Scopes do not nest. Any thread.
class TSnapshotFolderListing {
  public:
    TSnapshotFolderListing();
    ~TSnapshotFolderListing();
    TSnapshotFolderListing(const TSnapshotFolderListing&) = delete;
    TSnapshotFolderListing& operator=(const TSnapshotFolderListing&) = delete;
    // A snapshot file was written or removed, or an add-on enabled or
    // disabled: the folders are walked again and the add-ons asked for again.
    static void FolderChanged();
};

} // namespace tarvo
