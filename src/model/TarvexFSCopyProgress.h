// A tree copied on one thread while another thread already walks the copy (a run's listing starts on its working
// selection before the copy of a big selection is over).
//
// The copying thread first puts the selection's options, its network node and the top of every drive in place
// (OnOutline then runs on it), then copies each covered drive's contents in tree order, publishing every folder
// once its child lists are complete and each child carries its own marks, masks and listing state. After that
// the copying thread never writes the folder or its children's own fields again, only the lists of the children.
//
// The walking thread waits for a folder (Await) before it reads that folder's children, and for the whole copy
// (Await(nullptr)) before it changes more than one folder's own lists or reads a subtree as a whole. Finish
// ends every wait, also after a copy that failed part way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_set>

class TFSFolder;

class TFSCopyProgress {
 public:
  // Runs on the copying thread once the outline is in place, before any drive's contents.
  std::function<void()> OnOutline;

  // ---- The copying thread.
  // Drive's contents follow the outline, folder by folder.
  void Cover(const TFSFolder& Drive);
  void Publish(const TFSFolder& Folder);
  void Finish();

  // ---- The walking thread.
  // Whether Drive's folders are published one by one (the others were complete with the outline).
  bool Covers(const TFSFolder& Drive) const;
  // Returns once Folder is published or the copy is over; nullptr: once the copy is over.
  void Await(const TFSFolder* Folder);
  bool Finished() const { return finished_.load(); }

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::unordered_set<const TFSFolder*> covered_, published_;
  std::atomic<bool> finished_{false};
};
