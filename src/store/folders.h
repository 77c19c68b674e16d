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
// text and a 16-byte header, on the heap) and 9 bytes a slot for at most
// 1.25 slots an entry. A probe reads the tag bytes and only the folders
// whose tag agrees, so that a folder not yet held costs no read of the
// folders it passes.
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
  // The slot a folder's hash starts its probe at, and the byte beside the
  // slot that tells a probe which folders it need not read.
  size_t Home(size_t hash) const noexcept {
    return static_cast<size_t>(((static_cast<uint64_t>(hash) >> 32) * static_cast<uint64_t>(m_capacity)) >> 32);
  }
  static uint8_t TagOf(size_t hash) noexcept { return static_cast<uint8_t>(hash | 0x80u); }
  size_t Next(size_t slot) const noexcept { return slot + 1 == m_capacity ? 0 : slot + 1; }
  void Grow();
  void Remove(Folder* folder) noexcept;

  Folder** m_slots = nullptr;  // null or a folder; linear probing, no tombstones
  uint8_t* m_tags = nullptr;   // 0 for an empty slot, else TagOf the folder's hash
  size_t m_capacity = 0;
  size_t m_count = 0;
};
