/*
 * Finds the projective map that carries four points onto four others, and applies such a map to
 * single points. The solver fixes the map's overall sign so that the divisor is positive at the
 * first source point, and the mapping accepts only positive divisors, so both must keep the same
 * sign convention.
 */
#include "PlaneHomography.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VimoraNumbers::Internal {

// The 8x8 system of a four-point homography, by Gaussian elimination with partial pivoting.
std::optional<Homography> SolveHomography(const std::array<Vec2, 4>& from, const std::array<Vec2, 4>& to)
{
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = from[i].x, y = from[i].y, u = to[i].x, v = to[i].y;
        double* r0 = a[2 * i];
        double* r1 = a[2 * i + 1];
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its divisor makes it linear in
        // the eight unknowns; v gives the second row.
        r0[0] = x, r0[1] = y, r0[2] = 1, r0[6] = -u * x, r0[7] = -u * y, r0[8] = u;
        r1[3] = x, r1[4] = y, r1[5] = 1, r1[6] = -v * x, r1[7] = -v * y, r1[8] = v;
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (std::abs(a[pivot][col]) < 1e-9)
            return std::nullopt;
        std::swap(a[col], a[pivot]);
        // Rows above the pivot are cleared too, so each unknown is later one division, without
        // back substitution.
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            for (int c = col; c < 9; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    Homography h;
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8] / a[i][i];
    h[8] = 1;
    // A horizon between the first point and the origin of its plane flips the sign of every point.
    if (h[6] * from[0].x + h[7] * from[0].y + h[8] < 0)
        for (double& v : h)
            v = -v;
    if (!std::all_of(h.begin(), h.end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    return h;
}

std::optional<Vec2> MapPoint(const Homography& h, Vec2 p)
{
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    // Written as a negation so that a NaN divisor is refused as well.
    if (!(w > 1e-9))
        return std::nullopt;
    const Vec2 out{(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
    if (!std::isfinite(out.x) || !std::isfinite(out.y))
        return std::nullopt;
    return out;
}

} // namespace VimoraNumbers::Internal
