// A clip space's folders: each folder that its stored clips' file names
// share kept once, so that a clip keeps only its own part of the path.
//
// A folder is the start of a path up to and including its last '/' or '\\'.
// The table holds each distinct folder in one entry with a count of the
// stored clips that refer to it, found by its text at an add (a hash of the
// bytes, compared exactly: folders that differ only in letter case are two).
// An entry goes the moment its last clip lets it go, so that the table holds
// exactly the folders of the clips stored, whatever was replaced, renamed,
// removed or cleared. It is per clip space and runs under the space's lock,
// as every store operation does.
//
// Bounds: Acquire is O(length) expected, with an O(n) rehash when the table
// grows (by half); Release is O(length) expected. Memory: the entries (their
// text and a 16-byte header, on the heap) and 8 bytes a slot for at most
// 1.25 slots an entry.
#pragma once

#include <cstddef>
#include <cstdint>

class Folders {
public:
  // One folder: its table, its clips and its length; its text (no
  // terminating zero) follows it in the same allocation.
  class Folder {
  public:
    const char* Text() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    uint32_t Length() const noexcept { return m_length; }

  private:
    friend class Folders;
    Folder(Folders* owner, uint32_t length) noexcept : m_owner(owner), m_refs(1), m_length(length) {}
    Folders* m_owner;
    uint32_t m_refs;
    uint32_t m_length;
  };
  Folders() = default;
  ~Folders();
  Folders(const Folders&) = delete;
  Folders& operator=(const Folders&) = delete;

  // The folder of these bytes with one more clip; throws std::bad_alloc
  // with the table as it was.
  const Folder* Acquire(const char* text, uint32_t length);
  // A clip lets its folder go; the last one removes it from its table.
  static void Release(const Folder* folder) noexcept;

  // How many folders are held, and by how many clips in all; for the tests.
  size_t Count() const noexcept { return m_count; }
  uint64_t References() const noexcept;

private:
  // The slot a folder's bytes start their probe at.
  size_t Home(const char* text, uint32_t length) const noexcept;
  void Grow();
  void Remove(Folder* folder) noexcept;

  Folder** m_slots = nullptr;  // null or a folder; linear probing, no tombstones
  size_t m_capacity = 0;
  size_t m_count = 0;
};
