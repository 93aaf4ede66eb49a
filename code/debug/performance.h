#pragma once
// A high-resolution performance counter.

#include <cstdint>

namespace debug {

/// \brief Reads the platform's high-resolution counter when started.
///
/// The Windows builds read QueryPerformanceCounter; the other builds read no clock: `start()` stores 0,
/// `time()` returns 0.0 and `pause()` and `resume()` do nothing.
class PerformanceCounter {
public:
    /// \brief Starts the counter.
    PerformanceCounter() { start(); }

    /// \brief Stores the counter's current reading and resets the accumulated ticks.
    void start();

    /// \brief `Dt - t1`, in counter ticks.
    std::int64_t tickcount() const { return Dt - t1; }

    /// \brief The elapsed time in seconds; 0.0 where no clock is read.
    double time() const;

    /// \brief No effect.
    void pause() {}
    /// \brief No effect.
    void resume() {}

private:
    std::int64_t t1;
    std::int64_t Dt;
};

}  // namespace debug
