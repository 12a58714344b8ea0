#include "plugin/DataRecord.h"

#include <new>

namespace tarrow {
namespace {

// Nodes are kept by size in steps of 16 bytes, up to kLargestNode, and at
// most kKeptNodes of each size per thread; anything else goes to the heap.
// Under AddressSanitizer every node goes to the heap, so that a use of a
// freed item is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepNodes = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepNodes = false;
#else
constexpr bool kKeepNodes = true;
#endif
#else
constexpr bool kKeepNodes = true;
#endif
constexpr size_t kStep = 16;
constexpr size_t kLargestNode = 256;
constexpr size_t kSizes = kLargestNode / kStep;
constexpr uint32_t kKeptNodes = 4096;

struct FreeNode {
  FreeNode* next;
};

// Trivially destructible, so that it stays usable to the end of the thread:
// records destroyed after the closer below has run go straight to the heap.
struct NodeCache {
  FreeNode* head[kSizes];
  uint32_t count[kSizes];
  bool armed;   // the closer will run at the thread's end
  bool closed;  // the closer has run
};

thread_local NodeCache nodeCache;

// Returns the thread's kept nodes to the heap when the thread ends.
struct NodeCacheCloser {
  void Arm() {}
  ~NodeCacheCloser() {
    for (size_t i = 0; i < kSizes; ++i) {
      while (FreeNode* node = nodeCache.head[i]) {
        nodeCache.head[i] = node->next;
        ::operator delete(node);
      }
      nodeCache.count[i] = 0;
    }
    nodeCache.closed = true;
  }
};

thread_local NodeCacheCloser nodeCacheCloser;

size_t SizeIndex(size_t size) { return (size - 1) / kStep; }

inline bool Same(const std::string& key, std::string_view name) {
  return key.size() == name.size() && ItemNameLess::Compare(key, name) == 0;
}

template <typename Map>
auto Find(Map& map, std::string_view name) {
  auto it = map.lower_bound(name);
  return it != map.end() && Same(it->first, name) ? it : map.end();
}

// The entry of `name`, added with an empty value where it would sort when absent.
template <typename Map>
auto FindOrAdd(Map& map, std::string_view name) {
  auto it = map.lower_bound(name);
  if (it == map.end() || !Same(it->first, name)) it = map.emplace_hint(it, std::string(name), typename Map::mapped_type());
  return it;
}

}  // namespace

void* TakeNode(size_t size) {
  if (!kKeepNodes || size == 0 || size > kLargestNode) return ::operator new(size);
  const size_t index = SizeIndex(size);
  if (FreeNode* node = nodeCache.head[index]) {
    nodeCache.head[index] = node->next;
    --nodeCache.count[index];
    return node;
  }
  return ::operator new((index + 1) * kStep);
}

void GiveNode(void* node, size_t size) {
  if (!kKeepNodes || size == 0 || size > kLargestNode) {
    ::operator delete(node);
    return;
  }
  const size_t index = SizeIndex(size);
  if (nodeCache.closed || nodeCache.count[index] >= kKeptNodes) {
    ::operator delete(node);
    return;
  }
  if (!nodeCache.armed) {
    nodeCache.armed = true;
    nodeCacheCloser.Arm();
  }
  auto* free = static_cast<FreeNode*>(node);
  free->next = nodeCache.head[index];
  nodeCache.head[index] = free;
  ++nodeCache.count[index];
}

const std::string* DataRecord::FindItem(std::string_view name) const {
  auto it = Find(items, name);
  return it == items.end() ? nullptr : &it->second;
}

std::string* DataRecord::FindItem(std::string_view name) {
  auto it = Find(items, name);
  return it == items.end() ? nullptr : &it->second;
}

const StringList* DataRecord::FindArray(std::string_view name) const {
  auto it = Find(arrayItems, name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

StringList* DataRecord::FindArray(std::string_view name) {
  auto it = Find(arrayItems, name);
  return it == arrayItems.end() ? nullptr : &it->second;
}

std::string& DataRecord::Item(std::string_view name) { return FindOrAdd(items, name)->second; }

std::pair<std::string*, std::string*> DataRecord::ItemPair(std::string_view first, std::string_view second) {
  auto it = FindOrAdd(items, first);
  auto next = std::next(it);
  if (next == items.end() || !Same(next->first, second)) return {&it->second, &Item(second)};
  return {&it->second, &next->second};
}

StringList& DataRecord::Array(std::string_view name) { return FindOrAdd(arrayItems, name)->second; }

void DataRecord::SetItem(std::string_view name, std::string value) { Item(name) = std::move(value); }

void DataRecord::AddItem(std::string_view name, std::string value) {
  auto it = items.lower_bound(name);
  if (it == items.end() || !Same(it->first, name)) items.emplace_hint(it, std::string(name), std::move(value));
}

bool DataRecord::HasValue(std::string_view name) const {
  const std::string* value = FindItem(name);
  return value != nullptr && !value->empty();
}

}  // namespace tarrow
