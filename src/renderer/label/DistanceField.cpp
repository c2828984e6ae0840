#include "renderer/label/DistanceField.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace keel {
namespace distancefield {

namespace {

constexpr double kSqrt2 = 1.4142136;
// "No edge found yet".
constexpr double kFar = 1000000.0;
// A distance must shrink by more than this to count as a change.
constexpr double kEpsilon = 1e-3;
// Bounds |edgeDistance|: half the sum of a unit vector's two components.
constexpr double kMaxEdgeTerm = 0.71;

// The direction of the coverage gradient at each pixel with partial
// coverage (a Sobel-like kernel), normalised; 0 elsewhere and on the frame.
void computeGradient(const std::vector<double>& image, int32_t w, int32_t h, std::vector<double>* gx,
                     std::vector<double>* gy) {
    gx->assign(image.size(), 0.0);
    gy->assign(image.size(), 0.0);
    for (int32_t y = 1; y < h - 1; ++y) {
        for (int32_t x = 1; x < w - 1; ++x) {
            const size_t k = static_cast<size_t>(y) * w + x;
            const double a = image[k];
            if (a <= 0.0 || a >= 1.0) {
                continue;
            }
            const double* p = image.data() + k;
            double dx = -p[-w - 1] - kSqrt2 * p[-1] - p[w - 1] + p[-w + 1] + kSqrt2 * p[1] + p[w + 1];
            double dy = -p[-w - 1] - kSqrt2 * p[-w] - p[-w + 1] + p[w - 1] + kSqrt2 * p[w] + p[w + 1];
            const double length = dx * dx + dy * dy;
            if (length > 0.0) {
                const double root = std::sqrt(length);
                dx /= root;
                dy /= root;
            }
            (*gx)[k] = dx;
            (*gy)[k] = dy;
        }
    }
}

// Distance from a pixel's centre to the edge through it, from its coverage
// `a` and the edge normal (gx, gy).
double edgeDistance(double gx, double gy, double a) {
    if (gx == 0.0 || gy == 0.0) {
        // Axis-aligned or unknown direction: a straight edge.
        return 0.5 - a;
    }
    const double length = std::sqrt(gx * gx + gy * gy);
    gx = std::fabs(gx / length);
    gy = std::fabs(gy / length);
    if (gx < gy) {
        std::swap(gx, gy);
    }
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

struct Transform {
    const std::vector<double>& image;
    const std::vector<double>& gx;
    const std::vector<double>& gy;
    int32_t w;
    int32_t h;
    std::vector<int32_t> offsetX;
    std::vector<int32_t> offsetY;
    std::vector<double>& dist;
    bool changed = false;

    // Distance from pixel `i` to the edge pixel that candidate `c` found,
    // the vector from `i` to that pixel's centre being (dx, dy).
    double through(size_t c, int32_t dx, int32_t dy, double lengthSquared) const {
        const ptrdiff_t closest = static_cast<ptrdiff_t>(c) - offsetX[c] - static_cast<ptrdiff_t>(offsetY[c]) * w;
        const double a = std::min(std::max(image[static_cast<size_t>(closest)], 0.0), 1.0);
        if (a == 0.0) {
            return kFar;
        }
        const double length = std::sqrt(lengthSquared);
        const double edge = length == 0.0 ? edgeDistance(gx[static_cast<size_t>(closest)],
                                                         gy[static_cast<size_t>(closest)], a)
                                          : edgeDistance(dx, dy, a);
        return length + edge;
    }

    // Tries the neighbour `c` of pixel `i`; (stepX, stepY) is added to the
    // neighbour's offset to give this pixel's.
    void relax(size_t i, size_t c, int32_t stepX, int32_t stepY) {
        // A neighbour that has found no edge has nothing to give.
        if (dist[c] >= kFar) {
            return;
        }
        const int32_t nx = offsetX[c] + stepX;
        const int32_t ny = offsetY[c] + stepY;
        // The edge term is at most half a diagonal: a vector this long
        // cannot give a shorter distance.
        const double lengthSquared = static_cast<double>(nx) * nx + static_cast<double>(ny) * ny;
        const double bound = dist[i] + kMaxEdgeTerm;
        if (lengthSquared >= bound * bound) {
            return;
        }
        const double candidate = through(c, nx, ny, lengthSquared);
        if (candidate < dist[i] - kEpsilon) {
            offsetX[i] = nx;
            offsetY[i] = ny;
            dist[i] = candidate;
            changed = true;
        }
    }

    void forwardSweep() {
        for (int32_t y = 1; y < h; ++y) {
            const size_t row = static_cast<size_t>(y) * w;
            for (int32_t x = 0; x < w; ++x) {
                const size_t i = row + x;
                if (dist[i] <= 0.0) {
                    continue;
                }
                if (x > 0) {
                    relax(i, i - 1, 1, 0);
                    relax(i, i - w - 1, 1, 1);
                }
                relax(i, i - w, 0, 1);
                if (x < w - 1) {
                    relax(i, i - w + 1, -1, 1);
                }
            }
            for (int32_t x = w - 2; x >= 0; --x) {
                const size_t i = row + x;
                if (dist[i] > 0.0) {
                    relax(i, i + 1, -1, 0);
                }
            }
        }
    }

    void backwardSweep() {
        for (int32_t y = h - 2; y >= 0; --y) {
            const size_t row = static_cast<size_t>(y) * w;
            for (int32_t x = w - 1; x >= 0; --x) {
                const size_t i = row + x;
                if (dist[i] <= 0.0) {
                    continue;
                }
                if (x < w - 1) {
                    relax(i, i + 1, -1, 0);
                    relax(i, i + w + 1, -1, -1);
                }
                relax(i, i + w, 0, -1);
                if (x > 0) {
                    relax(i, i + w - 1, 1, -1);
                }
            }
            for (int32_t x = 1; x < w; ++x) {
                const size_t i = row + x;
                if (dist[i] > 0.0) {
                    relax(i, i - 1, 1, 0);
                }
            }
        }
    }
};

} // namespace

int32_t paddingFor(int32_t width, int32_t rows) {
    const int32_t padding = static_cast<int32_t>(0.2 * std::max(width, rows));
    return padding < 4 ? 3 : padding;
}

void edtaa3(const std::vector<double>& image, int32_t width, int32_t rows, std::vector<double>* distances) {
    distances->assign(image.size(), 0.0);
    if (width <= 0 || rows <= 0 || image.size() != static_cast<size_t>(width) * rows) {
        return;
    }
    std::vector<double> gx;
    std::vector<double> gy;
    computeGradient(image, width, rows, &gx, &gy);
    std::vector<double>& dist = *distances;
    for (size_t i = 0; i < image.size(); ++i) {
        if (image[i] <= 0.0) {
            dist[i] = kFar;
        } else if (image[i] < 1.0) {
            dist[i] = edgeDistance(gx[i], gy[i], image[i]);
        } else {
            dist[i] = 0.0;
        }
    }
    Transform transform{image, gx, gy, width, rows, std::vector<int32_t>(image.size(), 0),
                        std::vector<int32_t>(image.size(), 0), dist};
    do {
        transform.changed = false;
        transform.forwardSweep();
        transform.backwardSweep();
    } while (transform.changed);
}

std::vector<uint8_t> fromCoverage(const uint8_t* coverage, int32_t width, int32_t rows, int32_t padding) {
    const int32_t w = width + 2 * padding;
    const int32_t h = rows + 2 * padding;
    if (w <= 0 || h <= 0) {
        return {};
    }
    const size_t count = static_cast<size_t>(w) * h;
    std::vector<double> image(count, 0.0);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image[static_cast<size_t>(y + padding) * w + x + padding] =
                coverage[static_cast<size_t>(y) * width + x] / 255.0;
        }
    }
    std::vector<double> outside;
    edtaa3(image, w, h, &outside);
    for (double& value : image) {
        value = 1.0 - value;
    }
    std::vector<double> inside;
    edtaa3(image, w, h, &inside);

    std::vector<uint8_t> field(count);
    for (size_t i = 0; i < count; ++i) {
        const double out = std::max(outside[i], 0.0);
        const double in = std::max(inside[i], 0.0);
        const double value = 128.0 - 16.0 * (out - in);
        field[i] = static_cast<uint8_t>(std::min(std::max(value, 0.0), 255.0));
    }
    return field;
}

} // namespace distancefield
} // namespace keel
