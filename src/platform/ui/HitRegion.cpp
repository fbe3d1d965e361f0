#include "platform/ui/HitRegion.h"

namespace velmora {

bool HitRegion::contains(Vec2 p) const {
    if (!clip.contains(p)) return false;
    // Inside when on the same side of every edge (either winding).
    int sign = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 a = corners[i];
        const Vec2 b = corners[(i + 1) % 4];
        const float side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (side == 0) continue;
        const int s = side > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

}  // namespace velmora
