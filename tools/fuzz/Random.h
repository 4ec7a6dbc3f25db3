#pragma once

#include <QtGlobal>
#include <cstddef>

namespace fuzz {

// splitmix64: the same numbers from the same seed on every machine and library, which the
// standard distributions do not promise. A run given --seed is thus replayed exactly.
class Random {
  public:
    explicit Random(quint64 seed) : m_state(seed) {}

    quint64 next() {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n is 0).
    qint64 below(qint64 n) { return n <= 0 ? 0 : qint64(next() % quint64(n)); }
    bool percent(int chance) { return below(100) < chance; }
    template <class T, std::size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

  private:
    quint64 m_state;
};

}  // namespace fuzz
