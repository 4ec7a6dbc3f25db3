#pragma once

#include <QRandomGenerator>

namespace competition {

// Where the entry rules draw their shuffle keys (IS_ORD) and the butt assignment its new ones:
// the system's generator in the program, a fixed seed in tests, so that a run can be repeated.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // A whole number from 0 to upper - 1.
    virtual int bounded(int upper) = 0;
};

// Seeded by the system: what the program uses.
class SystemRandom : public RandomSource {
  public:
    int bounded(int upper) override;
};

// The same numbers for the same seed.
class SeededRandom : public RandomSource {
  public:
    explicit SeededRandom(quint32 seed) : m_generator(seed) {}
    int bounded(int upper) override { return m_generator.bounded(upper); }

  private:
    QRandomGenerator m_generator;
};

}  // namespace competition
