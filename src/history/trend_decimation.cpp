/*
 * Thins a time-ordered series in one pass. Consecutive points of the same pixel column are
 * gathered into a Column, which splits them into runs at the gaps, and each Run remembers just its
 * lowest and highest point. When the column number changes, the gathered column is written out and
 * a fresh one starts. Runs and gaps hold pointers into the caller's vector, so it must stay
 * unchanged until they are written.
 */
#include "history/trend_decimation.h"

#include <algorithm>

namespace tavrin {
namespace {

// The lowest and highest value of consecutive points of one column.
struct Run {
    const TrendPoint* low = nullptr;
    const TrendPoint* high = nullptr;

    bool Empty() const { return low == nullptr; }
    // Strict comparisons keep the earliest of equal values, so a flat run of 5, 5, 5 has low and
    // high on the same point and EmitTo writes it once.
    void Add(const TrendPoint& point) {
        if (low == nullptr || point.value < low->value) {
            low = &point;
        }
        if (high == nullptr || point.value > high->value) {
            high = &point;
        }
    }
    void Add(const Run& other) {
        if (!other.Empty()) {
            Add(*other.low);
            Add(*other.high);
        }
    }
    void EmitTo(std::vector<TrendPoint>& out) const {
        if (Empty()) {
            return;
        }
        const bool lowFirst = low->timeMs <= high->timeMs;
        out.push_back(lowFirst ? *low : *high);
        if (low != high) {
            out.push_back(lowFirst ? *high : *low);
        }
    }
};

// One column's points as runs split by gaps: run, gap, run, gap, ... (runs may be empty).
struct Column {
    std::vector<Run> runs{Run{}};
    std::vector<const TrendPoint*> gaps;

    // Keeps one more run than gaps. A leading gap leaves the first run empty, while a run between
    // two gaps always has points.
    void Add(const TrendPoint& point) {
        if (point.IsGap()) {
            if (!gaps.empty() && runs.back().Empty()) {
                return;  // two gaps with nothing between are one break
            }
            gaps.push_back(&point);
            runs.emplace_back();
        } else {
            runs.back().Add(point);
        }
    }

    void EmitTo(std::vector<TrendPoint>& out) const {
        // Three runs and two gaps give at most 3 * 2 + 2 = 8 points, so nothing needs folding.
        if (runs.size() <= 3) {
            for (size_t i = 0; i < runs.size(); ++i) {
                if (i > 0) {
                    out.push_back(*gaps[i - 1]);
                }
                runs[i].EmitTo(out);
            }
            return;
        }
        // More breaks than a column can show: keep the first and last, fold the middle.
        Run middle;
        for (size_t i = 1; i + 1 < runs.size(); ++i) {
            middle.Add(runs[i]);
        }
        runs.front().EmitTo(out);
        out.push_back(*gaps.front());
        middle.EmitTo(out);
        out.push_back(*gaps.back());
        runs.back().EmitTo(out);
    }
};

}  // namespace

std::vector<TrendPoint> DecimateMinMax(const std::vector<TrendPoint>& points, int64_t fromMs,
                                       int64_t toMs, int columns) {
    if (columns <= 0 || toMs <= fromMs || points.size() <= 2) {
        return points;
    }
    const auto span = static_cast<long double>(toMs - fromMs);
    auto columnOf = [&](int64_t timeMs) {
        if (timeMs <= fromMs) {
            return 0;
        }
        // Long double keeps time times columns from overflowing an integer. With 10 columns over 0
        // to 1000 ms, 250 gives column 2, and 1000 gives 10, which the min turns into 9.
        const auto column =
            static_cast<int>((timeMs - fromMs) * static_cast<long double>(columns) / span);
        return std::min(column, columns - 1);
    };
    std::vector<TrendPoint> out;
    out.reserve(std::min(points.size(), static_cast<size_t>(columns) * 2 + 16));
    size_t i = 0;
    while (i < points.size()) {
        const int column = columnOf(points[i].timeMs);
        Column gathered;
        while (i < points.size() && columnOf(points[i].timeMs) == column) {
            gathered.Add(points[i]);
            ++i;
        }
        gathered.EmitTo(out);
    }
    return out;
}

}  // namespace tavrin
