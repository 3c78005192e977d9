// The statistics accumulator and its histogram: exact texts of both report
// forms against a recording message callback, over tables of value lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quorvane.h"
#include "statistics/accumulator.h"
#include "support/alloc_sweep.h"
#include "support/message_log.h"

namespace {

using quorvane::mesh_statistics_accumulate;

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

// Items whose values come from a list (values_per_item a row), and whose
// vertex lists are 10 x item + position; counts the calls of each adaptor.
struct item_source {
    // Items are numbered from 1: item i owns the values_per_item entries that start at (i - 1) *
    // values_per_item.
    std::vector<double> values;
    int values_per_item = 1;
    std::vector<int> failing;  // items whose value adaptor writes nothing
    // Divided by the number of items, this tells how many passes over the items the accumulation
    // made.
    int value_calls = 0;
    // Records which items were asked for their vertices, in the order of the calls.
    std::vector<int> vertex_items;

    explicit item_source(std::vector<double> v = {}, int per_item = 1)
        : values(std::move(v)), values_per_item(per_item) {}

    // Stands in for a mesh property: the mesh argument is ignored and data carries the
    // item_source.
    static quorvane_status value(quorvane_mesh*, int index, void* out, void* data) {
        auto* s = static_cast<item_source*>(data);
        // Counted before the failure test, so calls that fail are included.
        ++s->value_calls;
        for (int f : s->failing)
            if (f == index) return -1;
        // With three values per item, item 2 reads entries 3, 4 and 5.
        for (int j = 0; j < s->values_per_item; ++j)
            static_cast<double*>(out)[j] = s->values[(index - 1) * s->values_per_item + j];
        return 0;
    }
    // Writes three vertices, which must agree with the 3 that run passes as the vertex count per
    // item. Item 2 gives 20, 21, 22, so the printed text shows which item was asked.
    static quorvane_status vertices(quorvane_mesh*, int index, void* out, void* data) {
        auto* s = static_cast<item_source*>(data);
        s->vertex_items.push_back(index);
        for (int j = 0; j < 3; ++j) static_cast<int*>(out)[j] = 10 * index + j;
        return 0;
    }
    // Counts items, not values: six values at three per item make two items.
    int count() const { return static_cast<int>(values.size()) / values_per_item; }
};

class AccumulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = quorvane_context_new();
        log.install(context);
        mesh = quorvane_mesh_new(context);
    }
    void TearDown() override { quorvane_context_delete(context); }

    // Runs the accumulation and returns the texts sent.
    std::vector<std::string> run(item_source& s, const char* name, int valid, int with_sum,
                                 std::vector<double> thresholds = {}, int status = 0) {
        // Without this, a second run in the same test would also return the lines of the first.
        log.messages.clear();
        EXPECT_EQ(mesh_statistics_accumulate(mesh, &item_source::value, &s, &item_source::vertices,
                                             &s, s.count(), s.values_per_item, 3, name, valid,
                                             with_sum, static_cast<int>(thresholds.size()),
                                             thresholds.empty() ? nullptr : thresholds.data()),
                  status);
        std::vector<std::string> texts;
        // Each message must carry code 0 and the sender Core, so an unexpected error message fails
        // here even if the caller looks only at the texts.
        for (const auto& m : log.messages) {
            EXPECT_EQ(m.code, 0);
            EXPECT_EQ(m.sender, "Core");
            texts.push_back(m.description);
        }
        return texts;
    }

    quorvane_context* context = nullptr;
    quorvane_mesh* mesh = nullptr;
    qtest::message_log log;
};

using lines = std::vector<std::string>;

TEST_F(AccumulatorTest, MachineFormLinesInOrder) {
    // The sum is 10 and the mean 2.5. The squared deviations add up to 5, and dividing by 4, not
    // by 3, gives the variance of 1.25.
    item_source s{{1, 2, 3, 4}};
    EXPECT_EQ(run(s, "VALID.p.x.m", 1, 1),
              (lines{"VALID.p.x.m.min = 1.000000e+00\n", "VALID.p.x.m.max = 4.000000e+00\n",
                     "VALID.p.x.m.avg = 2.500000e+00\n", "VALID.p.x.m.var = 1.250000e+00\n",
                     "VALID.p.x.m.sum = 1.000000e+01\n", "VALID.p.x.m.count = 4\n",
                     "VALID.p.x.m.min_achieved = 1\n", "VALID.p.x.m.max_achieved = 4\n"}));
    // Without the sum the line is simply absent; one pass, no histogram.
    EXPECT_EQ(run(s, "n", 1, 0).size(), 7u);
    // Two runs over four items with one value call each.
    EXPECT_EQ(s.value_calls, 8);
    // The machine form prints only the item numbers of the extremes, so it has no need of their
    // vertices.
    EXPECT_TRUE(s.vertex_items.empty());
}

TEST_F(AccumulatorTest, HumanFormBlock) {
    // Both extremes occur twice: 1 in items 2 and 3, 5 in items 1 and 4. The first occurrence is
    // the one reported.
    item_source s{{5, 1, 1, 5}};
    EXPECT_EQ(run(s, "triangle aspect ratio", 0, 1),
              (lines{"  triangle aspect ratio:\n"
                     "     min         : 1.000e+00\n"
                     "     max         : 5.000e+00\n"
                     "     average     : 3.000e+00\n"
                     "     variance    : 4.000e+00\n"
                     "     sum         : 1.200e+01\n"
                     "     sample size : 4\n"
                     "     min achieved for 2 : 20 21 22\n"
                     "     max achieved for 1 : 10 11 12\n"}));
    // Only the two items printed are asked for vertices, the minimum before the maximum.
    EXPECT_EQ(s.vertex_items, (std::vector<int>{2, 1}));
    EXPECT_EQ(run(s, "t", 0, 0)[0],
              "  t:\n     min         : 1.000e+00\n     max         : 5.000e+00\n"
              "     average     : 3.000e+00\n     variance    : 4.000e+00\n"
              "     sample size : 4\n     min achieved for 2 : 20 21 22\n"
              "     max achieved for 1 : 10 11 12\n");
}

// min, max, avg, var, sum, count, min_achieved, max_achieved as printed.
struct statistics_case {
    const char* what;
    std::vector<double> values;
    // Kept as text because the form of inf and nan is part of what is checked, and a NaN would not
    // compare equal to itself as a number.
    const char* expected[8];
};

// Comparisons with NaN are false, so a NaN never becomes the minimum or maximum, yet it is still
// counted. The average and variance depend on where the special value stands: a NaN at the start
// or in the middle gives inf, at the end nan. Those rows therefore pin down the order of the
// arithmetic, and a rewrite that is mathematically equal can break them.
TEST_F(AccumulatorTest, RunningStatisticsTable) {
    const statistics_case cases[] = {
        {"population variance in double", {1, 2, 3, 4},
         {"1.000000e+00", "4.000000e+00", "2.500000e+00", "1.250000e+00", "1.000000e+01", "4", "1", "4"}},
        {"ties keep the first item", {5, 1, 1, 5},
         {"1.000000e+00", "5.000000e+00", "3.000000e+00", "4.000000e+00", "1.200000e+01", "4", "2", "1"}},
        {"equal values", {2.5, 2.5, 2.5, 2.5, 2.5},
         {"2.500000e+00", "2.500000e+00", "2.500000e+00", "0.000000e+00", "1.250000e+01", "5", "1", "1"}},
        {"NaN first", {kNaN, 1, 2},
         {"1.000000e+00", "2.000000e+00", "inf", "inf", "nan", "3", "2", "3"}},
        {"NaN in the middle", {1, kNaN, 2},
         {"1.000000e+00", "2.000000e+00", "inf", "inf", "nan", "3", "1", "3"}},
        {"NaN last", {1, 2, kNaN},
         {"1.000000e+00", "2.000000e+00", "nan", "nan", "nan", "3", "1", "2"}},
        {"infinity first", {kInf, 1, 2},
         {"1.000000e+00", "inf", "inf", "inf", "inf", "3", "2", "1"}},
        {"infinity in the middle", {1, kInf, 2},
         {"1.000000e+00", "inf", "inf", "inf", "inf", "3", "1", "2"}},
        // inf - inf is the processor's default NaN, which prints with its sign.
        {"infinity last", {1, 2, kInf},
         {"1.000000e+00", "inf", "inf", "-nan", "inf", "3", "1", "3"}},
        {"only NaN: no item reaches min or max", {kNaN, kNaN},
         {"inf", "-inf", "nan", "inf", "nan", "2", "0", "0"}},
    };
    // Same order as the machine lines and as the expected column of each case; got[i] is matched
    // to both by position.
    const char* fields[8] = {"min", "max", "avg", "var", "sum", "count", "min_achieved", "max_achieved"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        item_source s{c.values};
        const lines got = run(s, "k", 1, 1);
        // An assertion, not an expectation, because the loop below indexes eight entries.
        ASSERT_EQ(got.size(), 8u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], std::string("k.") + fields[i] + " = " + c.expected[i] + "\n");
    }
}

TEST_F(AccumulatorTest, SeveralValuesPerItemCountEachValueAndNameTheItem) {
    // Two items of three values. The average is 360 / 6 = 60 over values, not items, while both
    // extremes, 30 and 120, are in the second group and are reported as item 2. With no sum line,
    // the count moves up to index 4.
    item_source s{{60, 60, 60, 30, 30, 120}, 3};
    const lines got = run(s, "a", 1, 0);
    EXPECT_EQ(got[0], "a.min = 3.000000e+01\n");
    EXPECT_EQ(got[2], "a.avg = 6.000000e+01\n");
    EXPECT_EQ(got[4], "a.count = 6\n");
    EXPECT_EQ(got[5], "a.min_achieved = 2\n");
    EXPECT_EQ(got[6], "a.max_achieved = 2\n");
}

TEST_F(AccumulatorTest, ItemZeroIsNeverAskedForItsVertices) {
    // Neither NaN replaces the starting extremes, so both item numbers stay 0, which is no valid
    // item. The three zeros are printed without a call; the adaptor would have written 0 1 2 for
    // item 0.
    item_source s{{kNaN, kNaN}};
    const lines got = run(s, "t", 0, 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("     min achieved for 0 : 0 0 0\n     max achieved for 0 : 0 0 0\n"),
              std::string::npos);
    EXPECT_TRUE(s.vertex_items.empty());
}

TEST_F(AccumulatorTest, FailingValueAdaptorLeavesTheBufferAsItWas) {
    // Item 1 fails before anything was read (zeros); item 3 repeats item 2.
    item_source s{{9, 4, 7}};
    // The first pass sees 0, 4 and 4: the 9 and the 7 are never read. Hence the minimum of 0 and
    // the sum of 8.
    s.failing = {1, 3};
    const lines got = run(s, "f", 1, 1, {0, 5});
    EXPECT_EQ(got[0], "f.min = 0.000000e+00\n");
    EXPECT_EQ(got[4], "f.sum = 8.000000e+00\n");
    // Second pass starts from zeros again: bins [0,5) hold all three.
    EXPECT_EQ(got.back(), "f.histogram.threshold.1 = 0.000000e+00\n"
                          "f.histogram.threshold.2 = 5.000000e+00\n"
                          "f.histogram.count.1 = 3\n"
                          "f.histogram.percent.1 = 1.000000e+02\n");
}

TEST_F(AccumulatorTest, HistogramBothForms) {
    // Bins include their lower limit and exclude their upper one. Here -1 is below 0, 0.5 and 1.5
    // fall in the two inner bins, and both 2 and 7 are in the last, open bin, giving 1, 1, 1 and 2
    // out of 5.
    item_source s{{-1, 0.5, 1.5, 2, 7}};
    lines got = run(s, "h", 1, 0, {0, 1, 2});
    // Seven statistics lines, one message each, and then the whole histogram as a single message.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[7],
              "h.histogram.threshold.1 = 0.000000e+00\n"
              "h.histogram.threshold.2 = 1.000000e+00\n"
              "h.histogram.threshold.3 = 2.000000e+00\n"
              "h.histogram.count.0 = 1\n"
              "h.histogram.count.1 = 1\n"
              "h.histogram.count.2 = 1\n"
              "h.histogram.count.3 = 2\n"
              "h.histogram.percent.0 = 2.000000e+01\n"
              "h.histogram.percent.1 = 2.000000e+01\n"
              "h.histogram.percent.2 = 2.000000e+01\n"
              "h.histogram.percent.3 = 4.000000e+01\n");
    // Five items read twice: the histogram is filled in a second pass over the values.
    EXPECT_EQ(s.value_calls, 10);
    got = run(s, "h", 0, 0, {0, 1, 2});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1],
              "     histogram:\n"
              "        [-inf , 0.000e+00[:  20.00%    (1)\n"
              "        [0.000e+00 , 1.000e+00[:  20.00%    (1)\n"
              "        [1.000e+00 , 2.000e+00[:  20.00%    (1)\n"
              "        [2.000e+00 , inf[:  40.00%    (2)\n");
}

TEST_F(AccumulatorTest, HistogramEdgeCases) {
    struct histogram_case {
        const char* what;
        std::vector<double> values;
        std::vector<double> thresholds;
        const char* human;  // the histogram message of the human form
    };
    // Outer bins are printed only when they hold something, inner bins even when empty. In the
    // unordered case 1.5 is both in [0, 2[ and at or above the last threshold, 1, so it is counted
    // twice and the percents add up to more than 100.
    const histogram_case cases[] = {
        {"inside: no outer lines, empty inner bins kept", {0.5, 0.75}, {0, 1, 2},
         "     histogram:\n        [0.000e+00 , 1.000e+00[:  100.00%    (2)\n"
         "        [1.000e+00 , 2.000e+00[:  0.00%    (0)\n"},
        {"one threshold: below and at-or-above", {0, 1, 2}, {1},
         "     histogram:\n        [-inf , 1.000e+00[:  33.33%    (1)\n"
         "        [1.000e+00 , inf[:  66.67%    (2)\n"},
        {"NaN in no bin but in the percents, infinity above", {kNaN, 0.5, kInf, 1.5}, {0, 1},
         "     histogram:\n        [0.000e+00 , 1.000e+00[:  25.00%    (1)\n"
         "        [1.000e+00 , inf[:  50.00%    (2)\n"},
        {"thresholds not ascending: each bin tested on its own", {0.5, 1.5, 3}, {0, 2, 1},
         "     histogram:\n        [0.000e+00 , 2.000e+00[:  66.67%    (2)\n"
         "        [2.000e+00 , 1.000e+00[:  0.00%    (0)\n"
         "        [1.000e+00 , inf[:  66.67%    (2)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        item_source s{c.values};
        const lines got = run(s, "h", 0, 0, c.thresholds);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1], c.human);
    }
    // Machine form of the NaN case: no count.0 line, above at index n.
    item_source s{{kNaN, 0.5, kInf, 1.5}};
    // The NaN is one of the four values, so the percents are 1 / 4 and 2 / 4; the missing quarter
    // is the NaN itself.
    EXPECT_EQ(run(s, "h", 1, 0, {0, 1}).back(),
              "h.histogram.threshold.1 = 0.000000e+00\nh.histogram.threshold.2 = 1.000000e+00\n"
              "h.histogram.count.1 = 1\nh.histogram.count.2 = 2\n"
              "h.histogram.percent.1 = 2.500000e+01\nh.histogram.percent.2 = 5.000000e+01\n");
}

TEST_F(AccumulatorTest, OneValueLinesOnlyBelowTheSpread) {
    item_source s{{2.5}};
    lines got = run(s, "v", 1, 0, {1, 1.5, 2});
    // The seven statistics lines and two lines that replace the histogram when the minimum and
    // maximum practically coincide. The thresholds play no part in those two: 2.5 lies above all
    // of them.
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[7], "v.histogram.value = 2.500e+00\n");
    EXPECT_EQ(got[8], "v.histogram.percent = 100 %\n");
    EXPECT_EQ(got[2], "v.avg = 2.500000e+00\n");
    EXPECT_EQ(got[3], "v.var = 0.000000e+00\n");
    got = run(s, "v", 0, 0, {1, 1.5, 2});
    // In the human form the single value is the last line of the statistics block, not a message
    // of its own.
    ASSERT_EQ(got.size(), 1u);
    const std::string tail = "     histogram : value = 2.500e+00   :   100 %\n";
    EXPECT_EQ(got[0].substr(got[0].size() - tail.size()), tail);
    // No thresholds: neither the one-value lines nor a histogram.
    EXPECT_EQ(run(s, "v", 1, 0).size(), 7u);
    // A spread of exactly 1e-9: neither form, in both reports.
    item_source edge{{0, 1e-9}};
    // Makes sure that the spread is exactly the limit, so that rounding cannot move this case to
    // either side.
    ASSERT_EQ(1e-9 - 0.0, 1e-9);
    EXPECT_EQ(run(edge, "v", 1, 0, {0, 1}).size(), 7u);
    EXPECT_EQ(run(edge, "v", 0, 0, {0, 1}).size(), 1u);
    // Two runs over two items: without a histogram to fill there is no second pass.
    EXPECT_EQ(edge.value_calls, 4);
    // Just above it: the histogram.
    item_source above{{0, 2e-9}};
    EXPECT_EQ(run(above, "v", 1, 0, {0, 1}).size(), 8u);
    // A negative count means no histogram, whatever the spread.
    item_source spread{{0, 5}};
    log.messages.clear();
    EXPECT_EQ(mesh_statistics_accumulate(mesh, &item_source::value, &spread, &item_source::vertices,
                                         &spread, 2, 1, 3, "v", 1, 0, -7, nullptr),
              0);
    // The null threshold pointer is accepted along with the negative count, and only the seven
    // statistics lines are sent.
    EXPECT_EQ(log.messages.size(), 7u);
}

TEST_F(AccumulatorTest, HundredThresholdsFitTheirBuffer) {
    item_source s;
    std::vector<double> t;
    for (int i = 0; i < 100; ++i) t.push_back(i);
    // The values run from -1 to 98.5 in steps of 0.5: two lie below the first threshold, 0, two in
    // each of the 99 inner bins, and none reach the last threshold, 99.
    for (int i = 0; i < 200; ++i) s.values.push_back(i * 0.5 - 1);
    // The name is repeated on each of the 300 lines of the machine histogram, so the names alone
    // take 76500 characters. The buffer has to grow with the name as well as with the number of
    // thresholds.
    const std::string name(255, 'n');
    lines got = run(s, name.c_str(), 1, 0, t);
    ASSERT_EQ(got.size(), 8u);
    int newline_count = 0;
    for (char c : got[7]) newline_count += c == '\n';
    // Values below the first threshold and none at or above the last.
    EXPECT_EQ(newline_count, 100 + 1 + 99 + 1 + 99);
    const std::string last = name + ".histogram.percent.99 = 1.000000e+00\n";
    EXPECT_EQ(got[7].substr(got[7].size() - last.size()), last);
    EXPECT_NE(got[7].find(name + ".histogram.count.0 = 2\n"), std::string::npos);
    got = run(s, name.c_str(), 0, 0, t);
    const std::string human_last = "        [9.800e+01 , 9.900e+01[:  1.00%    (2)\n";
    // Two of 200 values make 1.00%.
    EXPECT_EQ(got[1].substr(got[1].size() - human_last.size()), human_last);
}

TEST_F(AccumulatorTest, BigCountsPrintInFull) {
    // Percents are over every value; the same text as an int would give.
    int64_t bins[3] = {0, 3000000000LL, 1};
    // Two thresholds need three bins: below, between and above. The middle one holds 3000000000,
    // more than a 32-bit int can, and calling the printer directly avoids having to feed that many
    // items.
    const double t[2] = {0, 1};
    char buffer[512];
    quorvane::mesh_statistics_print_histogram(buffer, sizeof buffer, 1, "b", bins, 3000000001LL, t, 2);
    EXPECT_STREQ(buffer,
                 "b.histogram.threshold.1 = 0.000000e+00\nb.histogram.threshold.2 = 1.000000e+00\n"
                 "b.histogram.count.1 = 3000000000\nb.histogram.count.2 = 1\n"
                 "b.histogram.percent.1 = 1.000000e+02\nb.histogram.percent.2 = 3.333333e-08\n");
    // A small buffer is cut at its end, terminator included.
    char small[20];
    // The filler shows whether anything is written past the size that is passed, which is 12
    // although the array has 20 bytes. The 11 characters of "b.histogram" and the terminator fill
    // those 12 exactly, so byte 12 must still be x.
    std::memset(small, 'x', sizeof small);
    quorvane::mesh_statistics_print_histogram(small, 12, 1, "b", bins, 3, t, 2);
    EXPECT_STREQ(small, "b.histogram");
    EXPECT_EQ(small[12], 'x');
}

TEST_F(AccumulatorTest, AllocationFailuresSendNothingBeforeTheReport) {
    item_source s{{-1, 0.5, 1.5, 2, 7}};
    const std::vector<double> t = {0, 1, 2};
    // The context's own message records may fail too (a lost message, status
    // 0); a failing buffer of the accumulation must give -5.
    qtest::alloc_failure_sweep_both([&] {
        // Cleared in each round so that the message count below belongs to that round alone.
        log.messages.clear();
        const int status = mesh_statistics_accumulate(mesh, &item_source::value, &s,
                                                      &item_source::vertices, &s, s.count(), 1, 3,
                                                      "h", 1, 0, 3, t.data());
        if (status != 0) {
            EXPECT_EQ(status, -5);
            // Never the histogram (the report lines may be lost or sent).
            EXPECT_LE(log.messages.size(), 7u);
        }
        // A round counts as a success by its status only, even if a message was lost; the second
        // argument of the sweep allows for that.
        return status == 0;
    }, true);
    log.messages.clear();
    EXPECT_EQ(mesh_statistics_accumulate(mesh, &item_source::value, &s, &item_source::vertices, &s,
                                         s.count(), 1, 3, "h", 1, 0, 3, t.data()),
              0);
    // After all the failed rounds an ordinary call still sends the full report: seven statistics
    // lines and the histogram.
    EXPECT_EQ(log.messages.size(), 8u);
}

}  // namespace
