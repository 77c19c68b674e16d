// The folder table (store/folders.h).
#include "store/folders.h"

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

namespace {

size_t HashOf(const char* text, uint32_t length) noexcept {
  return std::hash<std::string_view>{}(std::string_view(text, length));
}

}  // namespace

Folders::~Folders() {
  // Every clip has let its folder go before its table goes (the clips are
  // destroyed first); what is left, if anything, goes with the table.
  for (size_t i = 0; i < m_capacity; ++i) {
    if (m_slots[i] != nullptr) ::operator delete(m_slots[i]);
  }
  delete[] m_slots;
  delete[] m_tags;
}

const Folders::Folder* Folders::Acquire(const char* text, uint32_t length) {
  const size_t hash = HashOf(text, length);
  const uint8_t tag = TagOf(hash);
  if (m_capacity != 0) {
    for (size_t i = Home(hash); m_tags[i] != 0; i = Next(i)) {
      if (m_tags[i] != tag) continue;
      Folder* folder = m_slots[i];
      if (folder->m_length == length && std::memcmp(folder->Text(), text, length) == 0) {
        ++folder->m_refs;
        return folder;
      }
    }
  }
  // A new folder: the room for it first, then the entry, so that a failure
  // of either leaves the table holding what it held.
  if ((m_count + 1) * 5 > m_capacity * 4) Grow();
  void* memory = ::operator new(sizeof(Folder) + length);
  auto* folder = new (memory) Folder(this, length);
  std::memcpy(reinterpret_cast<char*>(folder + 1), text, length);
  size_t i = Home(hash);
  while (m_tags[i] != 0) i = Next(i);
  m_slots[i] = folder;
  m_tags[i] = tag;
  ++m_count;
  return folder;
}

void Folders::Release(const Folder* folder) noexcept {
  auto* held = const_cast<Folder*>(folder);
  if (--held->m_refs == 0) held->m_owner->Remove(held);
}

void Folders::Grow() {
  // The hash's high half scaled to the capacity picks the home, so the
  // capacity need not be a power of two: the table grows by half, not
  // twice over.
  const size_t capacity = m_capacity < 16 ? 16 : m_capacity + m_capacity / 2;
  std::unique_ptr<uint8_t[]> tags(new uint8_t[capacity]());
  auto** slots = new Folder*[capacity]();
  Folder** const old = m_slots;
  const size_t oldCapacity = m_capacity;
  delete[] m_tags;
  m_tags = tags.release();
  m_slots = slots;
  m_capacity = capacity;
  for (size_t j = 0; j < oldCapacity; ++j) {
#if defined(__GNUC__)
    // The folders lie wherever the heap put them: each is asked for a few
    // slots ahead, so that their misses overlap instead of following one
    // another.
    if (j + 8 < oldCapacity && old[j + 8] != nullptr) __builtin_prefetch(old[j + 8]);
#endif
    Folder* folder = old[j];
    if (folder == nullptr) continue;
    const size_t hash = HashOf(folder->Text(), folder->m_length);
    size_t i = Home(hash);
    while (m_tags[i] != 0) i = Next(i);
    m_slots[i] = folder;
    m_tags[i] = TagOf(hash);
  }
  delete[] old;
}

void Folders::Remove(Folder* folder) noexcept {
  size_t hole = Home(HashOf(folder->Text(), folder->m_length));
  while (m_slots[hole] != folder) hole = Next(hole);
  ::operator delete(folder);
  --m_count;
  // Linear probing without tombstones: each folder after the hole in its
  // run moves into it when its probe passes the hole, so that every folder
  // stays reachable from its home.
  for (size_t next = Next(hole); m_tags[next] != 0; next = Next(next)) {
    const size_t home = Home(HashOf(m_slots[next]->Text(), m_slots[next]->m_length));
    // Whether home lies cyclically in (hole, next]: then it stays.
    const bool stays = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    m_slots[hole] = m_slots[next];
    m_tags[hole] = m_tags[next];
    hole = next;
  }
  m_slots[hole] = nullptr;
  m_tags[hole] = 0;
}

uint64_t Folders::References() const noexcept {
  uint64_t refs = 0;
  for (size_t i = 0; i < m_capacity; ++i) {
    if (m_slots[i] != nullptr) refs += m_slots[i]->m_refs;
  }
  return refs;
}
