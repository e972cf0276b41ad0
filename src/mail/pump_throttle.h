// Runs the owner's event pump from inside a long encoding, but only every few milliseconds:
// often enough for the window and its Cancel button, rarely enough not to slow the encoding.
#pragma once

#include <chrono>
#include <functional>

class PumpThrottle {
  public:
    // The clock is read once every `every` ticks (a power of two), the pump run at most once in
    // `interval`.
    PumpThrottle(const std::function<void()>& pump, unsigned every,
                 std::chrono::microseconds interval = std::chrono::milliseconds(4))
        : pump_(pump),
          mask_(every - 1),
          interval_(interval),
          last_(std::chrono::steady_clock::now()) {}

    void Tick() {
        if (!pump_ || (++count_ & mask_) != 0) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval_) return;
        pump_();
        last_ = std::chrono::steady_clock::now();
    }

  private:
    const std::function<void()>& pump_;
    unsigned mask_;
    unsigned count_ = 0;
    std::chrono::microseconds interval_;
    std::chrono::steady_clock::time_point last_;
};
