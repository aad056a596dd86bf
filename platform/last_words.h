// The framework's last words as every backend keeps them: handed over by
// backend::sys::AtAbruptEnd, said at most once by whatever ends the program on its own.
#pragma once

#include <atomic>

class TLastWords {
 public:
  void Keep(void (*Words)()) { Held.store(Words); }
  // Says them, once: later calls do nothing. Safe in a signal handler, as the words are.
  void Say() {
    if (void (*words)() = Held.exchange(nullptr)) words();
  }

 private:
  std::atomic<void (*)()> Held{nullptr};
  static_assert(std::atomic<void (*)()>::is_always_lock_free);
};
