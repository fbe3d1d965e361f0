#pragma once
// One-Euro filter: a low-pass whose cut-off rises with speed, so a still target stops
// jittering while a moving one is followed without visible lag.
#include <cmath>

namespace velmora {

class OneEuroFilter {
public:
    OneEuroFilter(double minCutoff, double beta, double derivativeCutoff = 1.0)
        : minCutoff_(minCutoff), beta_(beta), derivativeCutoff_(derivativeCutoff) {}

    double operator()(double value, double dt) {
        if (!primed_) {
            primed_ = true;
            value_ = value;
            return value_;
        }
        if (dt <= 0) return value_;
        const double speed = (value - value_) / dt;
        speed_ += alpha(derivativeCutoff_, dt) * (speed - speed_);
        value_ += alpha(minCutoff_ + beta_ * std::abs(speed_), dt) * (value - value_);
        return value_;
    }
    void reset() {
        primed_ = false;
        speed_ = 0;
    }

private:
    static double alpha(double cutoff, double dt) {
        const double tau = 1.0 / (2 * 3.14159265358979323846 * cutoff);
        return 1.0 / (1.0 + tau / dt);
    }
    double minCutoff_, beta_, derivativeCutoff_;
    bool primed_ = false;
    double value_ = 0, speed_ = 0;
};

}  // namespace velmora
