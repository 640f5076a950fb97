// The line diff of --diff: the lines are numbered by content, the common head and tail
// are set aside, so are the lines that the other text does not hold at all (they are
// changes whatever else is), and what remains is compared by the divide-and-conquer form
// of Myers' O(ND) algorithm, which needs memory only in proportion to the lines. Past a
// cost limit a comparison takes the best split it has found instead of the best there is,
// so that no pair of texts takes quadratic time; the diff is then still exact, only not
// always the shortest.
#include "tools/vnsift/line_diff.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

/// A comparison that has cost this many edits without meeting in the middle takes the
/// best split found (more for long texts: the square root of their lines).
constexpr int DIFF_MIN_COST_LIMIT = 2048;

using Lines = std::vector<std::string_view>;

/// The lines of a text, each with its LF; the last one may have none.
Lines split_lines(std::string_view text) {
    Lines lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

/// Myers' comparison of two sequences of line numbers, marking the elements that are not
/// in the longest common subsequence it finds.
class Comparison {
public:
    Comparison(const std::vector<int> &first, const std::vector<int> &second, std::vector<char> &first_changed,
               std::vector<char> &second_changed)
        : a(first), b(second), a_changed(first_changed), b_changed(second_changed),
          offset(static_cast<int>(second.size()) + 1),
          forward(first.size() + second.size() + 3), backward(first.size() + second.size() + 3) {
        cost_limit = std::max(DIFF_MIN_COST_LIMIT, static_cast<int>(std::sqrt(double(a.size() + b.size()))));
    }

    void run() {
        // The boxes still to compare: [x_lo, x_hi) of the first, [y_lo, y_hi) of the second.
        struct Box {
            int x_lo, x_hi, y_lo, y_hi;
        };
        std::vector<Box> boxes{{0, static_cast<int>(a.size()), 0, static_cast<int>(b.size())}};
        while (!boxes.empty()) {
            Box box = boxes.back();
            boxes.pop_back();
            while (box.x_lo < box.x_hi && box.y_lo < box.y_hi && a[box.x_lo] == b[box.y_lo]) ++box.x_lo, ++box.y_lo;
            while (box.x_lo < box.x_hi && box.y_lo < box.y_hi && a[box.x_hi - 1] == b[box.y_hi - 1])
                --box.x_hi, --box.y_hi;
            if (box.x_lo == box.x_hi || box.y_lo == box.y_hi) {
                mark(box.x_lo, box.x_hi, box.y_lo, box.y_hi);
                continue;
            }
            auto [x, y] = split(box.x_lo, box.x_hi, box.y_lo, box.y_hi);
            // A split must leave two smaller boxes; should it not, the whole box counts as
            // changed, which is still a diff that applies.
            bool inside = x >= box.x_lo && x <= box.x_hi && y >= box.y_lo && y <= box.y_hi;
            bool corner = (x == box.x_lo && y == box.y_lo) || (x == box.x_hi && y == box.y_hi);
            if (!inside || corner) {
                mark(box.x_lo, box.x_hi, box.y_lo, box.y_hi);
                continue;
            }
            boxes.push_back(Box{x, box.x_hi, y, box.y_hi});
            boxes.push_back(Box{box.x_lo, x, box.y_lo, y});
        }
    }

private:
    void mark(int x_lo, int x_hi, int y_lo, int y_hi) {
        std::fill(a_changed.begin() + x_lo, a_changed.begin() + x_hi, 1);
        std::fill(b_changed.begin() + y_lo, b_changed.begin() + y_hi, 1);
    }

    /// The middle snake of a box whose first and last elements differ: a point that an
    /// edit path of least cost passes, searched from both corners at once along the
    /// diagonals k = x - y. Past the cost limit, the point nearest to either corner's
    /// opposite that a search has reached.
    std::pair<int, int> split(int x_lo, int x_hi, int y_lo, int y_hi) {
        const int k_min = x_lo - y_hi, k_max = x_hi - y_lo;
        const int f_mid = x_lo - y_lo, b_mid = x_hi - y_hi;
        const bool odd = ((f_mid - b_mid) & 1) != 0;
        int f_min = f_mid, f_max = f_mid, b_min = b_mid, b_max = b_mid;
        int *fx = forward.data() + offset;   // furthest x reached forward on each diagonal
        int *bx = backward.data() + offset;  // least x reached backward on each diagonal
        fx[f_mid] = x_lo;
        bx[b_mid] = x_hi;
        for (int cost = 1;; ++cost) {
            if (f_min > k_min)
                fx[--f_min - 1] = -1;
            else
                ++f_min;
            if (f_max < k_max)
                fx[++f_max + 1] = -1;
            else
                --f_max;
            for (int k = f_max; k >= f_min; k -= 2) {
                int x = fx[k - 1] >= fx[k + 1] ? fx[k - 1] + 1 : fx[k + 1];
                int y = x - k;
                while (x < x_hi && y < y_hi && a[x] == b[y]) ++x, ++y;
                fx[k] = x;
                if (odd && b_min <= k && k <= b_max && bx[k] <= x) return {x, y};
            }
            if (b_min > k_min)
                bx[--b_min - 1] = INT_MAX;
            else
                ++b_min;
            if (b_max < k_max)
                bx[++b_max + 1] = INT_MAX;
            else
                --b_max;
            for (int k = b_max; k >= b_min; k -= 2) {
                int x = bx[k - 1] < bx[k + 1] ? bx[k - 1] : bx[k + 1] - 1;
                int y = x - k;
                while (x > x_lo && y > y_lo && a[x - 1] == b[y - 1]) --x, --y;
                bx[k] = x;
                if (!odd && f_min <= k && k <= f_max && x <= fx[k]) return {x, y};
            }
            if (cost >= cost_limit) return best_reached(x_lo, x_hi, y_lo, y_hi, f_min, f_max, b_min, b_max);
        }
    }

    /// The forward point furthest from the start or the backward point furthest from the
    /// end, whichever has come further, each brought back into the box.
    std::pair<int, int> best_reached(int x_lo, int x_hi, int y_lo, int y_hi, int f_min, int f_max, int b_min,
                                     int b_max) const {
        const int *fx = forward.data() + offset;
        const int *bx = backward.data() + offset;
        int f_best = -1, f_x = x_lo;
        for (int k = f_max; k >= f_min; k -= 2) {
            int x = std::min(fx[k], x_hi);
            int y = x - k;
            if (y > y_hi) x = y_hi + k, y = y_hi;
            if (x + y > f_best) f_best = x + y, f_x = x;
        }
        int b_best = INT_MAX, b_x = x_hi;
        for (int k = b_max; k >= b_min; k -= 2) {
            int x = std::max(bx[k], x_lo);
            int y = x - k;
            if (y < y_lo) x = y_lo + k, y = y_lo;
            if (x + y < b_best) b_best = x + y, b_x = x;
        }
        if ((x_hi + y_hi) - b_best < f_best - (x_lo + y_lo)) return {f_x, f_best - f_x};
        return {b_x, b_best - b_x};
    }

    const std::vector<int> &a;
    const std::vector<int> &b;
    std::vector<char> &a_changed;
    std::vector<char> &b_changed;
    int offset;  ///< diagonal k is at index k + offset (k runs from -|b| - 1 to |a| + 1)
    std::vector<int> forward;
    std::vector<int> backward;
    int cost_limit;
};

/// Numbers the distinct lines of the texts, each by the order in which it was first met.
/// The slots hold a line's hash and number, and a line is looked for from the slot its
/// hash gives onwards. A hashed map of the library kept a node for each line: for a file
/// of 2.4 million lines its nodes were about two of the 3.6 seconds that --diff took, and
/// a good share of its memory.
class LineNumbers {
public:
    /// The number of `line`, given to it now when it is new.
    int number(std::string_view line) {
        // Grown before it is half full, which keeps the runs of slots short.
        if ((lines_.size() + 1) * 2 > slots_.size()) grow();
        const uint32_t hash = static_cast<uint32_t>(std::hash<std::string_view>{}(line));
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot &slot = slots_[i];
            if (slot.number < 0) {
                slot = Slot{hash, static_cast<int>(lines_.size())};
                lines_.push_back(line);
                return slot.number;
            }
            if (slot.hash == hash && lines_[static_cast<size_t>(slot.number)] == line) return slot.number;
        }
    }
    /// The lines numbered so far.
    size_t size() const { return lines_.size(); }

private:
    struct Slot {
        uint32_t hash;
        int number;  ///< -1: empty
    };
    static constexpr size_t FIRST_SLOTS = 1024;  ///< a power of two, as every size after it

    void grow() {
        std::vector<Slot> slots(slots_.empty() ? FIRST_SLOTS : 2 * slots_.size(), Slot{0, -1});
        const size_t mask = slots.size() - 1;
        for (const Slot &slot : slots_) {
            if (slot.number < 0) continue;
            size_t i = slot.hash & mask;
            while (slots[i].number >= 0) i = (i + 1) & mask;
            slots[i] = slot;
        }
        slots_.swap(slots);
    }

    std::vector<Slot> slots_;
    std::vector<std::string_view> lines_;  ///< of each number, its line
};

/// Marks the lines of each text that the other does not keep in the same order.
void mark_changes(const Lines &before, const Lines &after, std::vector<char> &before_changed,
                  std::vector<char> &after_changed) {
    const size_t n = before.size(), m = after.size();
    size_t head = 0;
    while (head < n && head < m && before[head] == after[head]) ++head;
    size_t tail = 0;
    while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) ++tail;

    // Only the lines that both texts hold are compared, by their numbers; the numbering is
    // let go before the comparison begins.
    std::vector<int> a, b;
    std::vector<size_t> a_line, b_line;
    {
        // Each distinct line a number, and how often each text holds it.
        std::vector<int> in_before, in_after;
        std::vector<int> before_numbers, after_numbers;
        before_numbers.reserve(n - tail - head);
        after_numbers.reserve(m - tail - head);
        {
            LineNumbers numbers;
            const auto number = [&numbers, &in_before, &in_after](std::string_view line) {
                const size_t known = numbers.size();
                const int n = numbers.number(line);
                if (numbers.size() > known) in_before.push_back(0), in_after.push_back(0);
                return n;
            };
            for (size_t i = head; i < n - tail; ++i)
                ++in_before[static_cast<size_t>(before_numbers.emplace_back(number(before[i])))];
            for (size_t j = head; j < m - tail; ++j)
                ++in_after[static_cast<size_t>(after_numbers.emplace_back(number(after[j])))];
        }

        // A line the other text does not hold is a change: only the rest is compared.
        const auto gather = [head](const std::vector<int> &numbers, const std::vector<int> &in_other,
                                   std::vector<char> &changed, std::vector<int> &compared, std::vector<size_t> &lines) {
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (in_other[static_cast<size_t>(numbers[i])] == 0) {
                    changed[head + i] = 1;
                } else {
                    compared.push_back(numbers[i]);
                    lines.push_back(head + i);
                }
            }
        };
        gather(before_numbers, in_after, before_changed, a, a_line);
        gather(after_numbers, in_before, after_changed, b, b_line);
    }
    std::vector<char> a_changed(a.size()), b_changed(b.size());
    Comparison(a, b, a_changed, b_changed).run();
    for (size_t i = 0; i < a.size(); ++i)
        if (a_changed[i]) before_changed[a_line[i]] = 1;
    for (size_t j = 0; j < b.size(); ++j)
        if (b_changed[j]) after_changed[b_line[j]] = 1;
}

/// One change: lines [a_start, a_start + a_count) of the first text give way to lines
/// [b_start, b_start + b_count) of the second.
struct Change {
    size_t a_start, a_count, b_start, b_count;
};

std::vector<Change> changes_of(const std::vector<char> &before_changed, const std::vector<char> &after_changed) {
    std::vector<Change> changes;
    const size_t n = before_changed.size(), m = after_changed.size();
    size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && !before_changed[i] && !after_changed[j]) {
            ++i, ++j;
            continue;
        }
        Change c{i, 0, j, 0};
        while (i < n && before_changed[i]) ++i, ++c.a_count;
        while (j < m && after_changed[j]) ++j, ++c.b_count;
        // Once one text is done, whatever the other has left is changed.
        if (j == m && i < n && c.a_count == 0) c.a_count = n - i, i = n;
        if (i == n && j < m && c.b_count == 0) c.b_count = m - j, j = m;
        changes.push_back(c);
    }
    return changes;
}

/// A hunk's range: "START,COUNT", "START" for one line, and for none the line before.
std::string range(size_t start, size_t count) {
    char text[64];
    if (count == 1)
        std::snprintf(text, sizeof text, "%zu", start + 1);
    else
        std::snprintf(text, sizeof text, "%zu,%zu", count == 0 ? start : start + 1, count);
    return text;
}

void add_line(std::string &out, char mark, std::string_view line) {
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

std::string quoted_name(const std::string &name) {
    bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return u <= ' ' || u == 0x7F || c == '"' || c == '\\';
    });
    if (plain) return name;
    std::string q = "\"";
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += c;
        } else if (c == '\t') {
            q += "\\t";
        } else if (c == '\n') {
            q += "\\n";
        } else if (u < ' ' || u == 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", u);
            q += octal;
        } else {
            q += c;
        }
    }
    return q + "\"";
}

}  // namespace

std::string unified_diff(std::string_view before, std::string_view after, const std::string &old_name,
                         const std::string &new_name) {
    if (before == after) return "";
    const Lines a = split_lines(before), b = split_lines(after);
    std::vector<char> a_changed(a.size()), b_changed(b.size());
    mark_changes(a, b, a_changed, b_changed);
    const std::vector<Change> changes = changes_of(a_changed, b_changed);

    std::string out = "--- " + quoted_name(old_name) + "\n+++ " + quoted_name(new_name) + "\n";
    const size_t context = DIFF_CONTEXT_LINES;
    for (size_t first = 0; first < changes.size();) {
        // Changes whose unchanged lines between them are no more than twice the context
        // share a hunk.
        size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].a_start - (changes[last].a_start + changes[last].a_count) <= 2 * context)
            ++last;
        const Change &f = changes[first], &l = changes[last];
        size_t before_context = std::min(context, f.a_start);
        size_t a_lo = f.a_start - before_context, b_lo = f.b_start - before_context;
        size_t after_context = std::min(context, a.size() - (l.a_start + l.a_count));
        size_t a_hi = l.a_start + l.a_count + after_context, b_hi = l.b_start + l.b_count + after_context;
        out += "@@ -" + range(a_lo, a_hi - a_lo) + " +" + range(b_lo, b_hi - b_lo) + " @@\n";
        size_t at = a_lo;
        for (size_t c = first; c <= last; ++c) {
            for (; at < changes[c].a_start; ++at) add_line(out, ' ', a[at]);
            for (size_t i = 0; i < changes[c].a_count; ++i) add_line(out, '-', a[changes[c].a_start + i]);
            for (size_t j = 0; j < changes[c].b_count; ++j) add_line(out, '+', b[changes[c].b_start + j]);
            at = changes[c].a_start + changes[c].a_count;
        }
        for (; at < a_hi; ++at) add_line(out, ' ', a[at]);
        first = last + 1;
    }
    return out;
}
