// Random operation sequences on a tag system and on an unordered-pair set with
// removals, each checked against a plain model; any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "core/containers/hash_containers.h"
#include "quorvane.h"

namespace {

struct reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int small_int() { return int(int8_t(byte())); }
};

void check(bool ok) {
    if (!ok) std::abort();
}

void check_definition(quorvane_tag_system* ts, int tag, const std::set<int>& want) {
    const int bytes = quorvane_tag_system_get_buffer_size(ts);
    check(bytes >= int(4 * want.size()));
    std::vector<int> buffer(size_t(bytes) / 4 + 1);
    int count = 0;
    check(quorvane_tag_system_get_composite_tag_definition(ts, tag, &count, buffer.data()) == 0);
    check(std::set<int>(buffer.begin(), buffer.begin() + count) == want);
    check(size_t(count) == want.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reader in{data, size};
    quorvane_tag_system* ts = quorvane_tag_system_new(in.byte() % 16);
    hash_set* pairs = int_pair_hash_set_new(1 + in.byte() % 13, 0);
    if (!ts || !pairs) std::abort();
    std::map<int, std::set<int>> known = {{0, {0}}};  // tag -> base tags
    std::vector<std::pair<int, int>> by_id(1);         // pair set ids

    while (in.more()) {
        switch (in.byte() % 6) {
            case 0: {
                const int tag = in.small_int();
                check(quorvane_tag_system_add_base_tag(ts, tag) == 0);
                known.emplace(tag, std::set<int>{tag});
                break;
            }
            case 1: {
                int tag = 0;
                check(quorvane_tag_system_create_base_tag(ts, &tag) == 0);
                check(!known.count(tag));
                known[tag] = {tag};
                break;
            }
            case 2: {
                const int n = in.byte() % 9;
                std::vector<int> tags(size_t(n) + 1);
                std::set<int> want;
                bool unknown = false;
                for (int i = 0; i < n; ++i) {
                    tags[size_t(i)] = in.small_int();
                    auto it = known.find(tags[size_t(i)]);
                    if (it == known.end())
                        unknown = true;
                    else
                        want.insert(it->second.begin(), it->second.end());
                }
                bool existed = false;
                for (const auto& [t, s] : known) existed |= s == want;
                const size_t before = known.size();
                int composite = in.small_int();
                const int status = quorvane_tag_system_get_composite_tag(ts, tags.data(), n, &composite);
                if (n == 0) {
                    check(status == 0 && composite == 0);
                } else if (unknown) {
                    check(status == 1 && composite == 0);
                } else {
                    check(status == 0);
                    auto it = known.find(composite);
                    if (existed) {
                        check(it != known.end() && it->second == want);
                    } else {
                        check(it == known.end());
                        known[composite] = want;
                    }
                    check_definition(ts, composite, want);
                }
                int count = 0;
                quorvane_tag_system_get_tag_count(ts, &count);
                check(size_t(count) == known.size());
                check(existed || unknown || n == 0 || known.size() == before + 1);
                break;
            }
            case 3: {
                const int tag = in.small_int();
                auto it = known.find(tag);
                check((quorvane_tag_system_is_tag_present(ts, tag) == 0) == (it != known.end()));
                if (it != known.end()) check_definition(ts, tag, it->second);
                break;
            }
            case 4:
            case 5: {
                const int k[2] = {in.small_int() * 16777216, in.small_int()};
                int id = 0;
                for (size_t i = 1; i < by_id.size(); ++i)
                    if ((by_id[i].first == k[0] && by_id[i].second == k[1]) ||
                        (by_id[i].first == k[1] && by_id[i].second == k[0]))
                        id = int(i);
                if (in.byte() & 1) {
                    check(int_pair_hash_set_insert(pairs, k) == (id ? id : int(by_id.size())));
                    if (!id) by_id.push_back({k[0], k[1]});
                } else {
                    check(int_pair_hash_set_remove(pairs, k) == (id ? 1 : 0));
                    if (id) {
                        by_id[size_t(id)] = by_id.back();
                        by_id.pop_back();
                    }
                }
                check(pairs->count == int(by_id.size()) - 1);
                break;
            }
        }
    }
    for (size_t i = 1; i < by_id.size(); ++i) {
        const int k[2] = {by_id[i].first, by_id[i].second};
        check(int_pair_hash_set_find(pairs, k) == int(i));
    }
    hash_set_free(pairs);
    quorvane_tag_system_delete(ts);
    return 0;
}
