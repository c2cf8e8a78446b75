// Read-only mappings of files, for reading a large file whole without copying it.
//
// A file read into memory costs a fresh page for each 4 KiB of it (supplied and cleared by the system) and a
// copy; a mapping shows the file's cached pages in place. The mapping holds the open file as long as it
// lives, so the file may be closed or deleted meanwhile.
//
// A mapped file that another program shrinks would end this program: reading a page beyond the file's new end
// raises SIGBUS. Here the first mapping installs a handler that puts zero pages in place of the lost ones
// (from the faulting page to the mapping's end) and marks the mapping: the read goes on, and the mapping's
// owner asks Lost() afterwards and treats what it read as an error (the file changed while it was read),
// never as content. A SIGBUS at any other address goes to the handler that was there before (or ends the
// process as it would have).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat {

class TFileMapping {
 public:
  // A mapping of the first Size bytes of the regular file open for reading as Fd, or null when the file is not
  // mapped and must be read instead: Size is 0 or larger than the file (it changed since it was measured),
  // the descriptor is not a regular file (a pipe, a device; files of /proc, which report no size, never reach
  // a mapping as they have Size 0), all the mappings this process watches at once are in use, or the system
  // refuses.
  static std::shared_ptr<const TFileMapping> Map(int Fd, int64_t Size);

  ~TFileMapping();
  TFileMapping(const TFileMapping&) = delete;
  TFileMapping& operator=(const TFileMapping&) = delete;

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }
  // Whether a page could not be read since the file was mapped (the file shrank): zeros stood in for it from
  // there to the end, so the bytes read are not the file's.
  bool Lost() const;

  // How many mappings may be watched at once; Map refuses more.
  static constexpr int kMaxMappings = 256;

 private:
  TFileMapping(const uint8_t* Data, size_t Length, size_t Size, int Slot)
      : data_(Data), length_(Length), size_(Size), slot_(Slot) {}

  const uint8_t* data_;
  size_t length_;  // mapped bytes (whole pages)
  size_t size_;
  int slot_;  // in the table the SIGBUS handler looks in
};

}  // namespace plat
