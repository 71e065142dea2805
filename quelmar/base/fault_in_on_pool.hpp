#pragma once

// Backing fresh memory before one thread fills it. A list of hundreds of
// thousands of entries made on one thread took a page fault every 4 KiB,
// and the kernel's clearing of each page was most of the making; asked for
// ahead, the pages are backed on the pool, many at once. The bytes are
// left as they are (pages already backed are untouched); where the kernel
// cannot do it, nothing changes and the pages fault in as before.

#include <cstddef>
#include <vector>

namespace quelmar {

// Backs the whole pages of `[data, data + bytes)`, spread over the pool.
// Below 4 MiB it does nothing: the faults of so few pages cost less than
// handing them to the pool.
void fault_in_on_pool(void* data, std::size_t bytes);

// `list.resize(size)`, with the pages of the new entries backed on the pool
// first. For the lists of one entry per element that a step makes on one
// thread before the pool fills them: on a large project some megabytes
// each, whose faults one after another kept the other threads waiting for
// tens of milliseconds in all.
template <class T>
void resize_backed_on_pool(std::vector<T>& list, std::size_t size) {
  if (size > list.size()) {
    list.reserve(size);
    fault_in_on_pool(list.data() + list.size(), (size - list.size()) * sizeof(T));
  }
  list.resize(size);
}

}  // namespace quelmar
