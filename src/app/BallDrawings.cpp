#include "app/BallDrawings.h"

#include <cstring>
#include <unordered_map>

namespace {

// Neighbours of every entry in increasing order, in one array: those of
// entry k are adjacent[begin[k] .. begin[k + 1]). Pairs of two walls are left
// out: no ball's loop meets them.
struct Neighbours {
    std::vector<std::uint32_t> begin;
    std::vector<std::uint32_t> adjacent;
};

Neighbours SortedNeighbours(std::uint32_t count, const std::vector<OverlapPair>& pairs) {
    std::vector<std::uint32_t> begin(count + 1, 0);
    for (const OverlapPair& p : pairs) {
        if (p.b < 4) continue;
        ++begin[p.a + 1];
        ++begin[p.b + 1];
    }
    for (std::uint32_t k = 0; k < count; ++k) begin[k + 1] += begin[k];

    // First in the order of the pairs, then, unless every list came out
    // sorted (as from a pile: one grid cell), a counting pass over the
    // neighbours in increasing order sorts every list without comparisons.
    Neighbours result{begin, std::vector<std::uint32_t>(begin[count])};
    std::vector<std::uint32_t> fill(begin.begin(), begin.end() - 1);
    bool sorted = true;
    auto append = [&](std::uint32_t k, std::uint32_t neighbour) {
        if (fill[k] > begin[k] && result.adjacent[fill[k] - 1] > neighbour) sorted = false;
        result.adjacent[fill[k]++] = neighbour;
    };
    for (const OverlapPair& p : pairs) {
        if (p.b < 4) continue;
        append(p.a, p.b);
        append(p.b, p.a);
    }
    if (sorted) return result;
    const std::vector<std::uint32_t> unsorted = std::move(result.adjacent);
    result.adjacent.assign(unsorted.size(), 0);
    std::copy(begin.begin(), begin.end() - 1, fill.begin());
    for (std::uint32_t w = 0; w < count; ++w) {
        for (std::uint32_t q = begin[w]; q < begin[w + 1]; ++q) result.adjacent[fill[unsorted[q]]++] = w;
    }
    return result;
}

// Everything a body's pixels depend on, bit for bit.
struct GeometryKey {
    std::uint64_t bits[7];
    bool operator==(const GeometryKey& other) const { return std::memcmp(bits, other.bits, sizeof bits) == 0; }
};

struct GeometryHash {
    std::size_t operator()(const GeometryKey& key) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint64_t b : key.bits) h = (h ^ b) * 1099511628211ull + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

GeometryKey KeyOf(const Circle& c) {
    const double values[7] = {c.motion.pos.x, c.motion.pos.y, c.motion.vel.x, c.motion.vel.y,
                              c.motion.acc.x, c.motion.acc.y, c.radius};
    GeometryKey key;
    std::memcpy(key.bits, values, sizeof values);
    return key;
}

// For every entry, a number shared by the entries whose bodies paint the same pixels.
std::vector<std::uint32_t> GeometryClasses(const Arena& arena) {
    std::unordered_map<GeometryKey, std::uint32_t, GeometryHash> classes;
    classes.reserve(arena.circleCount);
    std::vector<std::uint32_t> classOf(arena.circleCount);
    for (std::uint32_t k = 0; k < arena.circleCount; ++k) {
        classOf[k] = classes.emplace(KeyOf(arena.circles[k]), static_cast<std::uint32_t>(classes.size())).first->second;
    }
    return classOf;
}

// The literal order again, from the sorted neighbours instead of the loop
// over every circle; visit(position, drawing) with positions 0, 1, 2, ...
template <class Visit>
void WalkLiteralOrder(const Arena& arena, const Neighbours& n, Visit&& visit) {
    std::int64_t position = 0;
    for (std::uint32_t i = 4; i < arena.circleCount; ++i) {
        if (arena.circles[i].active) {
            visit(position++, Drawing{DrawingKind::kBodyGreen, i});
            visit(position++, Drawing{DrawingKind::kLabelWhite, i});
        }
        for (std::uint32_t q = n.begin[i]; q < n.begin[i + 1]; ++q) {
            visit(position++, Drawing{DrawingKind::kBodyRed, i});
            visit(position++, Drawing{DrawingKind::kBodyRed, n.adjacent[q]});
            visit(position++, Drawing{DrawingKind::kLabelBlue, i});
        }
    }
}

bool IsBody(Drawing d) { return d.kind == DrawingKind::kBodyGreen || d.kind == DrawingKind::kBodyRed; }

}  // namespace

void BallDrawings(const Arena& arena, const std::vector<OverlapPair>& pairs,
                  const std::function<bool(std::uint32_t)>& labelInsideBody, std::vector<Drawing>& out,
                  std::uint32_t maxLabelRepeats) {
    out.clear();
    const Neighbours neighbours = SortedNeighbours(arena.circleCount, pairs);
    const std::vector<std::uint32_t> classOf = GeometryClasses(arena);

    // Where the last body of each geometry is painted.
    std::vector<std::int64_t> lastBody(arena.circleCount, -1);
    WalkLiteralOrder(arena, neighbours, [&](std::int64_t position, Drawing d) {
        if (IsBody(d)) lastBody[classOf[d.index]] = position;
    });

    enum : std::int8_t { kUnknown, kInside, kOutside };
    std::vector<std::int8_t> inside(arena.circleCount, kUnknown);
    auto coveredLater = [&](std::int64_t position, std::uint32_t index) {
        if (lastBody[classOf[index]] < position) return false;
        if (inside[index] == kUnknown) inside[index] = labelInsideBody(index) ? kInside : kOutside;
        return inside[index] == kInside;
    };
    std::uint32_t run = 0;  // copies of out.back() at the end of out
    WalkLiteralOrder(arena, neighbours, [&](std::int64_t position, Drawing d) {
        const bool keep = IsBody(d) ? lastBody[classOf[d.index]] == position : !coveredLater(position, d.index);
        if (!keep) return;
        if (!IsBody(d) && !out.empty() && out.back() == d) {
            if (maxLabelRepeats != 0 && run >= maxLabelRepeats) return;
            ++run;
        } else {
            run = 1;
        }
        out.push_back(d);
    });
}
