// Handing work between two threads through counters: each counter sits in a
// cache line of its own, the waiting side spins a while (work comes
// microseconds apart while a field runs) and then sleeps on the counter, and
// the other side wakes it when it finds it asleep.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <sched.h>
#include <system_error>
#include <thread>

template <typename T>
struct alignas(64) kes_alone {
  std::atomic<T> v{};
};

// A counter and the flag its waiter sets while asleep on it.
struct kes_handcount {
  kes_alone<uint32_t> count;
  kes_alone<bool> asleep;
};

inline void kes_pause(void)
{
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// The processors this process may run on (its affinity, which may be fewer
// than the machine has): threads that spin for each other want one each.
inline unsigned int kes_processors(void)
{
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return (unsigned int)CPU_COUNT(&set);
  return std::thread::hardware_concurrency();
}

// Starts fn on a detached thread of its own and returns once that thread
// runs fn, past its start-up (a fork must never find a thread starting: the
// child would inherit whatever lock the start-up held). False when no
// thread can be made.
inline bool kes_startthread(void (*fn)(void))
{
  std::atomic<bool> running{false};
  try {
    std::thread([fn, &running] {
      running.store(true);   // the last use of `running`: the caller returns
      fn();
    }).detach();
  } catch (const std::system_error &) {
    return false;
  }
  while (!running.load())
    std::this_thread::yield();
  return true;
}

// How long a waiter spins before it sleeps.
constexpr auto KES_SPIN = std::chrono::microseconds(200);

// Waits until ready(count) holds and returns the count then. `nudge`, when
// given, is called once before each sleep (to wake a peer that may have
// missed a wake-up, see kes_publish).
template <typename Ready, typename Nudge>
uint32_t kes_waitfor(kes_handcount &h, Ready ready, Nudge nudge)
{
  uint32_t c = h.count.v.load(std::memory_order_acquire);
  if (ready(c))
    return c;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned int spins = 1;; spins++) {
    kes_pause();
    c = h.count.v.load(std::memory_order_acquire);
    if (ready(c))
      return c;
    if (spins % 64 == 0 && std::chrono::steady_clock::now() - start > KES_SPIN) {
      nudge();
      h.asleep.v.store(true);
      c = h.count.v.load();
      if (!ready(c))
        h.count.v.wait(c);
      h.asleep.v.store(false);
    }
  }
}

// Sets the counter and wakes its waiter if asleep. With `fenced` false the
// store does not wait for the cache line (the caller never stalls), at the
// price that a waiter just going to sleep may miss the wake-up: its peer
// must then nudge it from time to time (kes_waitfor's nudge).
inline void kes_publish(kes_handcount &h, uint32_t value, bool fenced)
{
  if (fenced) {
    h.count.v.store(value);
    if (h.asleep.v.load())
      h.count.v.notify_one();
  } else {
    h.count.v.store(value, std::memory_order_release);
    if (h.asleep.v.load(std::memory_order_relaxed))
      h.count.v.notify_one();
  }
}
