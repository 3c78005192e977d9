// Edge and face indexing of a 6-million-tetrahedron mesh: about 7 million
// distinct vertex pairs and 24 million vertex triples (every face of every
// tetrahedron, each interior face twice), inserted and then found, in the
// library's hash sets and in std::unordered_set doing the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/containers/hash_containers.h"

namespace {

// Times two kinds of hash set on the same integer keys. The first benchmark to run builds the key
// lists, which then stay in memory and are shared, read-only, by the four timing functions. Each
// timed iteration makes a fresh set, inserts its whole key list, looks every key up again and
// drops the set, so construction and release are timed too. The hits are summed and the inserts
// plus finds become a time per operation.
constexpr int kCells = 100;  // 100^3 cubes x 6 tetrahedra

// Keys lie end to end: pair i starts at edges[2 * i] and triple i at faces[3 * i].
struct mesh_keys {
    std::vector<int32_t> edges;  // distinct pairs, 2 ints each
    std::vector<int32_t> faces;  // every face occurrence, 3 ints each
};

// A regular grid split into six tetrahedra per cube along its main diagonal;
// vertices numbered from 1 with z fastest.
const mesh_keys& tetra_mesh_keys() {
    // The lambda runs on the first call only. Callers fetch the reference before their timed loop,
    // which keeps the build out of the measurements.
    static const mesh_keys keys = [] {
        mesh_keys k;
        const int n = kCells + 1;
        // A step along x, y or z adds 10201, 101 or 1, so the numbers run from 1 to 1030301 and
        // fit an int32_t.
        auto vertex = [n](int i, int j, int l) { return (i * n + j) * n + l + 1; };
        // Each row is an order of walking from the cube's low corner to its high corner, one axis
        // at a time.
        const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        // Sized above the 7,090,300 distinct edges: 3,060,300 along the axes, 3,030,000 face
        // diagonals and 1,000,000 cube diagonals.
        hash_set* edge_set = int_pair_hash_set_new(8000000, 8000000);
        k.faces.reserve(size_t(kCells) * kCells * kCells * 6 * 4 * 3);
        for (int i = 0; i < kCells; ++i)
            for (int j = 0; j < kCells; ++j)
                for (int l = 0; l < kCells; ++l)
                    for (const auto& order : axes) {
                        int p[3] = {i, j, l};
                        int tet[4];
                        tet[0] = vertex(p[0], p[1], p[2]);
                        // Every step raises the vertex number, so tet is ascending. In the first
                        // cube the order {0, 1, 2} gives 1, 10202, 10303, 10304.
                        for (int s = 0; s < 3; ++s) {
                            p[order[s]] += 1;
                            tet[s + 1] = vertex(p[0], p[1], p[2]);
                        }
                        for (int a = 0; a < 4; ++a) {
                            for (int b = a + 1; b < 4; ++b) {
                                const int e[2] = {tet[a], tet[b]};
                                // The count must be read before the insert: a result above it is
                                // taken as a new pair, and only then are the two ends appended.
                                const int before = edge_set->count;
                                if (int_pair_hash_set_insert(edge_set, e) > before)
                                    k.edges.insert(k.edges.end(), e, e + 2);
                            }
                            // Leaving out corner a gives the face opposite it; a = 1 in the
                            // example above gives 1, 10303, 10304.
                            int f[3], m = 0;
                            for (int c = 0; c < 4; ++c)
                                if (c != a) f[m++] = tet[c];
                            k.faces.insert(k.faces.end(), f, f + 3);
                        }
                    }
        hash_set_free(edge_set);
        return k;
    }();
    return keys;
}

// Seconds per insert or find, printed with an SI prefix ("40n" is 40 ns).
void report(benchmark::State& state, int64_t operations_per_iteration) {
    const double total = double(operations_per_iteration) * double(state.iterations());
    state.SetItemsProcessed(int64_t(total));
    // The two flags together give elapsed time divided by total. With 7,090,300 pairs and 2
    // iterations the total is 28,361,200, so 1.134 s shows as about 40n.
    state.counters["time_per_op"] =
        benchmark::Counter(total, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_pairs_quorvane(benchmark::State& state) {
    const auto& e = tetra_mesh_keys().edges;
    const int32_t n = int32_t(e.size() / 2);
    int64_t found = 0;
    for (auto _ : state) {
        // the caller sizes buckets and capacity from the expected edge count
        hash_set* s = int_pair_hash_set_new(n, n);
        for (int32_t i = 0; i < n; ++i) int_pair_hash_set_insert(s, &e[2 * size_t(i)]);
        for (int32_t i = 0; i < n; ++i) found += int_pair_hash_set_find(s, &e[2 * size_t(i)]) != 0;
        hash_set_free(s);
    }
    benchmark::DoNotOptimize(found);
    report(state, int64_t(n) * 2);
}

void BM_pairs_unordered_set(benchmark::State& state) {
    const auto& e = tetra_mesh_keys().edges;
    const size_t n = e.size() / 2;
    int64_t found = 0;
    for (auto _ : state) {
        // Declared inside the loop, so its destruction is timed, as hash_set_free is for the
        // library's set.
        std::unordered_set<uint64_t> s;
        s.reserve(n);
        auto key = [&](size_t i) {
            // The smaller end goes into the high 32 bits, so (a, b) and (b, a) share one key; 1
            // and 102 give 4294967398.
            const uint32_t a = uint32_t(std::min(e[2 * i], e[2 * i + 1]));
            const uint32_t b = uint32_t(std::max(e[2 * i], e[2 * i + 1]));
            return (uint64_t(a) << 32) | b;
        };
        for (size_t i = 0; i < n; ++i) s.insert(key(i));
        for (size_t i = 0; i < n; ++i) found += s.count(key(i));
    }
    // Consuming the hit count keeps the compiler from dropping the finds as unused.
    benchmark::DoNotOptimize(found);
    report(state, int64_t(n) * 2);
}

void BM_triples_quorvane(benchmark::State& state) {
    const auto& f = tetra_mesh_keys().faces;
    const int32_t n = int32_t(f.size() / 3);
    int64_t found = 0;
    for (auto _ : state) {
        // about half the occurrences are distinct faces
        hash_set* s = int_triple_hash_set_new(n / 2, n / 2);
        for (int32_t i = 0; i < n; ++i) int_triple_hash_set_insert(s, &f[3 * size_t(i)]);
        for (int32_t i = 0; i < n; ++i) found += int_triple_hash_set_find(s, &f[3 * size_t(i)]) != 0;
        hash_set_free(s);
    }
    benchmark::DoNotOptimize(found);
    report(state, int64_t(n) * 2);
}

// Equality compares position by position, so two triples of the same vertices match only when both
// were sorted first, as key() does below.
struct sorted_triple {
    int32_t v[3];
    bool operator==(const sorted_triple& o) const {
        return v[0] == o.v[0] && v[1] == o.v[1] && v[2] == o.v[2];
    }
};
struct sorted_triple_hash {
    size_t operator()(const sorted_triple& t) const {
        uint64_t h = uint32_t(t.v[0]);
        // The product is formed before the xor and wraps modulo 2^64, so each vertex affects the
        // hash according to its position.
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(t.v[1]);
        h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(t.v[2]);
        // The low bits of a product never depend on the high bits of its factors, so the high half
        // is folded down.
        return size_t(h ^ (h >> 29));
    }
};

void BM_triples_unordered_set(benchmark::State& state) {
    const auto& f = tetra_mesh_keys().faces;
    const size_t n = f.size() / 3;
    int64_t found = 0;
    auto key = [&](size_t i) {
        sorted_triple t{{f[3 * i], f[3 * i + 1], f[3 * i + 2]}};
        std::sort(t.v, t.v + 3);
        return t;
    };
    for (auto _ : state) {
        std::unordered_set<sorted_triple, sorted_triple_hash> s;
        // n is 24,000,000. The 120,000 faces on the grid's boundary occur once, which makes
        // 12,060,000 distinct faces.
        s.reserve(n / 2);
        for (size_t i = 0; i < n; ++i) s.insert(key(i));
        for (size_t i = 0; i < n; ++i) found += s.count(key(i));
    }
    benchmark::DoNotOptimize(found);
    report(state, int64_t(n) * 2);
}

}  // namespace

BENCHMARK(BM_pairs_quorvane)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_pairs_unordered_set)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_triples_quorvane)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_triples_unordered_set)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
