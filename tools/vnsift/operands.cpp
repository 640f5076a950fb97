// The jobs an invocation's operands give, a part at a time: standard input, the files
// named, and the sources under the directories named with -r (see tree_walk.h). For
// --in-place, the files that symbolic links lead to, each once, across the parts (see
// Crossings); for --output-dir, the path of each result, relative paths kept and checked
// before anything is written; for --diff, the path by which patch finds each file.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/vnsift/cli.h"
#include "tools/vnsift/job_list.h"
#include "tools/vnsift/native.h"
#include "tools/vnsift/operands.h"
#include "tools/vnsift/side_by_side.h"
#include "tools/vnsift/tree_walk.h"

namespace fs = std::filesystem;

namespace {

/// A relative path that names something below its base: not empty, not the base itself,
/// not climbing out of it.
bool stays_inside(const fs::path &relative) {
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

/// `path` relative to `base` (absolute and physical, as the working directory is): read
/// off the path as written where it can be, so that a directory named through a link
/// keeps its name, else through the file system. Empty when the path lies outside.
fs::path relative_inside(const std::string &path, const fs::path &base) {
    if (base.empty()) return {};
    fs::path p(path);
    fs::path written = (p.is_absolute() ? p : base / p).lexically_normal().lexically_relative(base);
    if (stays_inside(written)) return written;
    std::error_code ec;
    fs::path real = fs::weakly_canonical(p, ec);
    if (ec) return {};
    fs::path relative = real.lexically_relative(base);
    return stays_inside(relative) ? relative : fs::path{};
}

/// The path a diff names a file by: relative to the working directory; a file outside it
/// by its absolute path without the leading separator, so that patch -p1 applies it from
/// the root.
std::string diff_label(const std::string &path, const fs::path &cwd) {
    if (path == "-") return path;
    fs::path inside = relative_inside(path, cwd);
    if (!inside.empty()) return inside.generic_string();
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    return (ec ? fs::absolute(path, ec) : real).relative_path().generic_string();
}

/// What a look-up of a file to rewrite found: its identity and its names (hard links).
struct LookedUp {
    bool found = false;  ///< false: there is no such file, or it could not be looked at
    unsigned links = 1;
    FileIdentity identity;
};

LookedUp look_up(const std::string &path) {
    LookedUp looked;
    FileFacts facts;
    if (!facts_of(path, facts)) return looked;
    looked.found = true;
    looked.links = facts.links;
    looked.identity = facts.identity;
    return looked;
}

/// Below this many files the look-ups are not worth starting threads for.
constexpr size_t SIDE_BY_SIDE_LOOK_UPS = 256;
/// The look-ups a thread claims at a time.
constexpr size_t LOOK_UP_BLOCK = 64;

/// Whether a file the operands give is looked up ahead of the decisions: a link is
/// resolved first, on one thread, since where it leads decides whether it is rewritten at
/// all.
bool looked_up_ahead(const JobList &files, size_t i, const std::string &path) { return !files.link(i) && path != "-"; }

/// The look-ups of the files a tree rewritten in place gives, made before the jobs are
/// decided. Each is a path resolved by the kernel, which for a tree of 20,000 files took
/// a tenth of a second on one thread while the other threads waited for their first job:
/// with -j they are made side by side, and only the decisions, which depend on the order
/// of the files, are left to one thread. Empty for fewer files or one thread.
std::vector<LookedUp> look_up_ahead(const JobList &files, SideBySide &threads) {
    std::vector<LookedUp> found;
    if (!threads.shared() || files.size() < SIDE_BY_SIDE_LOOK_UPS) return found;
    found.resize(files.size());
    threads.run(0, files.size(), LOOK_UP_BLOCK, [&](size_t i) {
        const std::string path = files.input(i);
        if (looked_up_ahead(files, i, path)) found[i] = look_up(path);
    });
    return found;
}

/// A set of file identities held in one block of slots, each looked for from the slot its
/// hash gives onwards. A node of its own for each, as a hashed set of the library keeps
/// them, took about 56 bytes a file, the largest share of what a tree's list of files
/// costs; this takes 21 to 43.
class IdentitySet {
public:
    /// False when `id` is among them already; else it is added.
    bool insert(const FileIdentity &id) {
        // Grown before it is three quarters full, which keeps the runs of slots short.
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        const size_t mask = slots_.size() - 1;
        for (size_t i = slot_of(id) & mask;; i = (i + 1) & mask) {
            if (!used_[i]) {
                used_[i] = true;
                slots_[i] = id;
                ++count_;
                return true;
            }
            if (slots_[i] == id) return false;
        }
    }

private:
    static size_t slot_of(const FileIdentity &id) {
        std::uint64_t h = id.inode * 0x9e3779b97f4a7c15ULL ^ id.device;
        return static_cast<size_t>(h ^ (h >> 32));
    }
    void grow() {
        std::vector<FileIdentity> slots(slots_.empty() ? FIRST_SLOTS : 2 * slots_.size());
        std::vector<bool> used(slots.size());
        slots.swap(slots_);
        used.swap(used_);
        count_ = 0;
        for (size_t i = 0; i < slots.size(); ++i)
            if (used[i]) insert(slots[i]);
    }
    static constexpr size_t FIRST_SLOTS = 64;  ///< a power of two, as every size after it
    std::vector<FileIdentity> slots_;
    std::vector<bool> used_;  ///< of each slot, whether it holds an identity
    size_t count_ = 0;
};

/// The files rewritten so far, each by the identity a rewrite is known by: each file is
/// rewritten once, however many links lead to it or however often it is named. The names
/// of a file with several (hard links) are files of their own here: each is rewritten,
/// which leaves them apart. Most files have one name and are known by their identity
/// alone, kept compact; the others by their identity and their name.
class Rewritten {
public:
    /// False when the file `target` leads to, as `looked` found it, is among them
    /// already; else it is added.
    bool insert(const std::string &target, const LookedUp &looked) {
        if (!looked.found) return named_.emplace(FileIdentity{}, target).second;
        std::string name;
        if (looked.links > 1) {
            std::error_code ec;
            name = fs::weakly_canonical(target, ec).string();
        }
        if (name.empty()) return plain_.insert(looked.identity);
        return named_.emplace(looked.identity, std::move(name)).second;
    }

private:
    IdentitySet plain_;                                           ///< known by identity alone
    std::set<std::pair<FileIdentity, std::string>> named_;       ///< with a name besides
};

/// The places of the inputs or of the results of --output-dir, each kept as the hash of
/// its path and the first job found there, in one block of slots. The paths themselves,
/// kept in a map for each file named, took about half a kilobyte a file of a tree while
/// it was checked: here a job's place is worked out again when the hash of another's
/// meets it, which is only where two would share a place (or, once in a great while, two
/// hashes are alike).
class PlaceIndex {
public:
    static constexpr size_t NONE = SIZE_MAX;

    /// The first job kept whose place hashes to `hash` and is the one asked for (`same(job)`
    /// says whether it is); NONE when none is.
    template <class Same>
    size_t find(size_t hash, Same &&same) const {
        if (slots_.empty()) return NONE;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask; slots_[i].job != EMPTY; i = (i + 1) & mask)
            if (slots_[i].hash == hash && same(static_cast<size_t>(slots_[i].job))) return slots_[i].job;
        return NONE;
    }
    /// Keeps `job` for a place that hashes to `hash`.
    void add(size_t hash, size_t job) {
        // Grown before it is three quarters full, which keeps the runs of slots short.
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        put(slots_, Slot{hash, static_cast<std::uint32_t>(job)});
        ++count_;
    }

private:
    static constexpr std::uint32_t EMPTY = UINT32_MAX;  ///< no job: the job list holds fewer
    struct Slot {
        size_t hash;
        std::uint32_t job;
    };
    static constexpr size_t FIRST_SLOTS = 64;  ///< a power of two, as every size after it
    static void put(std::vector<Slot> &slots, const Slot &slot) {
        const size_t mask = slots.size() - 1;
        size_t i = slot.hash & mask;
        while (slots[i].job != EMPTY) i = (i + 1) & mask;
        slots[i] = slot;
    }
    void grow() {
        std::vector<Slot> slots(slots_.empty() ? FIRST_SLOTS : 2 * slots_.size(), Slot{0, EMPTY});
        for (const Slot &slot : slots_)
            if (slot.job != EMPTY) put(slots, slot);
        slots_.swap(slots);
    }
    std::vector<Slot> slots_;
    size_t count_ = 0;
};

/// A part of the files of a tree, when its files are that many: each part is found,
/// decided and filtered before the next is looked for, so that what the tool holds for
/// its files is one part's, however large the tree. Fewer files are one part, as all the
/// files of --output-dir and -o are, which are checked together before any is written,
/// and those of --in-place where the operands overlap (see Crossings).
constexpr size_t PART_FILES = 32768;

/// In place, the files that symbolic links lead to, across the parts of a tree. Within a
/// part each file is rewritten once by its identity (Rewritten); but a rewrite gives the
/// file a new identity (the result is a new file renamed over it), so a file rewritten in
/// one part is no longer known by it in the next. Where the operands do not overlap, a
/// file is reached by its own path once, and otherwise only through links: a link is
/// passed over when a link before it led to the same file (by its physical path), or when
/// the file was reached by its own path before it (worked out from the order of the
/// walks); else it rewrites the file, and the file's own path, if it comes after, is
/// passed over in its turn. Operands that overlap (a tree named twice or inside another,
/// a file named inside a tree or twice) reach files by paths of their own: they are taken
/// in one part, every identity looked up before the first file is rewritten.
/// A directory named with -r.
struct TreeRoot {
    fs::path physical;
    size_t operand;
    size_t tree;
};

/// Every directory the operands name, also those whose walk is still to come.
std::vector<TreeRoot> tree_roots_of(const Invocation &inv) {
    std::vector<TreeRoot> roots;
    std::error_code ec;
    for (size_t i = 0; i < inv.operands.size(); ++i)
        if (inv.operands[i] != "-" && fs::is_directory(inv.operands[i], ec))
            roots.push_back(TreeRoot{fs::weakly_canonical(inv.operands[i], ec), i, roots.size()});
    return roots;
}

struct Crossings {
    const std::vector<TreeRoot> &roots;  ///< every directory named
    /// The files named that are no links, physical paths, and their operands.
    std::vector<std::pair<fs::path, size_t>> named_files;
    bool overlap = false;
    /// Of each tree walked to its end, what its walk could not go into.
    std::vector<std::vector<std::string>> missed;
    std::set<std::string> linked;  ///< the physical paths of the files links rewrote
    std::set<std::string> ahead;   ///< the own paths of those files, where they come later

    Crossings(const Invocation &inv, const std::vector<TreeRoot> &tree_roots);
    /// Where the file `real` (physical) is reached by its own path, as the walk or the
    /// operand gives it, and whether that comes before the job at `path` of operand
    /// `operand`; empty when no walk or operand reaches it. `walking` is the walk in
    /// progress, whose misses so far count.
    std::pair<std::string, bool> own_path(const Invocation &inv, const fs::path &real, size_t operand,
                                          const std::string &path, const TreeWalk *walking) const;
    /// Whether the job at `path` of `operand`, a link to `real`, is passed over; else the
    /// file is counted as rewritten through it.
    bool link_passed_over(const Invocation &inv, const fs::path &real, size_t operand, const std::string &path,
                          const TreeWalk *walking);
    /// Whether the job at `path`, a file reached by its own path, is passed over: a link
    /// in an earlier part rewrote it.
    bool own_path_passed_over(const std::string &path) { return !ahead.empty() && ahead.erase(path) > 0; }
};

Crossings::Crossings(const Invocation &inv, const std::vector<TreeRoot> &tree_roots) : roots(tree_roots) {
    std::error_code ec;
    for (size_t i = 0; i < inv.operands.size(); ++i) {
        const std::string &op = inv.operands[i];
        if (op != "-" && !fs::is_directory(op, ec) && !is_symbolic_link(op))
            named_files.emplace_back(fs::weakly_canonical(op, ec), i);
    }
    const auto within = [](const fs::path &p, const fs::path &root) {
        return p == root || stays_inside(p.lexically_relative(root));
    };
    for (const TreeRoot &root : roots) {
        for (const TreeRoot &other : roots)
            if (&other != &root && within(other.physical, root.physical)) overlap = true;
        for (const auto &named : named_files)
            if (within(named.first, root.physical)) overlap = true;
    }
    std::vector<fs::path> files;
    for (const auto &named : named_files) files.push_back(named.first);
    std::sort(files.begin(), files.end());
    if (std::adjacent_find(files.begin(), files.end()) != files.end()) overlap = true;
}

std::pair<std::string, bool> Crossings::own_path(const Invocation &inv, const fs::path &real, size_t operand,
                                                 const std::string &path, const TreeWalk *walking) const {
    for (const auto &[file, named] : named_files)
        if (file == real) return {inv.operands[named], named < operand};
    if (!has_source_extension(real, inv.extensions)) return {};
    for (const TreeRoot &root : roots) {
        const fs::path relative = real.lexically_relative(root.physical);
        if (!stays_inside(relative)) continue;
        // Its path as that walk makes it, unless the walk could not go where it is.
        std::string walked = (fs::path(inv.operands[root.operand]) / relative).string();
        static const std::vector<std::string> none;
        const std::vector<std::string> &lost = root.tree < missed.size() ? missed[root.tree]
                                               : walking && root.operand == operand ? walking->missed()
                                                                                    : none;
        for (const std::string &m : lost)
            if (walked.compare(0, m.size(), m) == 0 &&
                (walked.size() == m.size() || walked[m.size()] == '/' ||
                 walked[m.size()] == static_cast<char>(fs::path::preferred_separator)))
                return {};
        const bool before = root.operand < operand || (root.operand == operand && walked < path);
        return {std::move(walked), before};
    }
    return {};
}

bool Crossings::link_passed_over(const Invocation &inv, const fs::path &real, size_t operand, const std::string &path,
                                 const TreeWalk *walking) {
    if (!linked.insert(real.string()).second) return true;
    auto [own, before] = own_path(inv, real, operand, path, walking);
    if (before) return true;
    if (!own.empty()) ahead.insert(std::move(own));
    return false;
}

}  // namespace

/// What the operands have given so far, and where the next part starts.
struct OperandFiles::State {
    explicit State(const Invocation &inv) : threads(thread_count(inv, SIZE_MAX)) {}
    // The threads of -j read the trees and look their files up side by side.
    SideBySide threads;
    size_t operand = 0;                ///< the next operand, or the one being walked
    std::unique_ptr<TreeWalk> walk;    ///< the walk of inv.operands[operand], once begun
    std::vector<std::string> trees;    ///< the directories named with -r so far
    std::vector<TreeRoot> roots;           ///< --in-place: the -r directories (for links)
    std::unique_ptr<Crossings> crossings;  ///< --in-place, where the operands do not overlap
    fs::path cwd;
    bool cwd_known = false;
};

OperandFiles::OperandFiles(const Invocation &invocation)
    : inv(invocation), state(std::make_unique<State>(invocation)), part_files(PART_FILES) {
    if (inv.mode == OutputMode::OUTPUT_DIR || inv.mode == OutputMode::FILE) part_files = SIZE_MAX;
    if (inv.mode == OutputMode::IN_PLACE) {
        state->roots = tree_roots_of(inv);
        state->crossings = std::make_unique<Crossings>(inv, state->roots);
        if (state->crossings->overlap) {
            state->crossings.reset();
            part_files = SIZE_MAX;
        }
    }
}

OperandFiles::~OperandFiles() = default;

bool OperandFiles::done() const { return state->operand >= inv.operands.size(); }

bool OperandFiles::check(bool &trouble) const {
    bool all_ok = true;
    for (const std::string &op : inv.operands) {
        if (op == "-") continue;
        std::error_code ec;
        fs::file_status st = fs::status(op, ec);
        if (!fs::exists(st)) {
            std::string why = ec && ec != std::errc::no_such_file_or_directory ? ec.message() : std::strerror(ENOENT);
            std::fprintf(stderr, "vnsift: %s: Error: cannot open: %s\n", op.c_str(), why.c_str());
            trouble = true;
            all_ok = false;
        } else if (fs::is_directory(st) && !inv.recursive) {
            std::fprintf(stderr, "vnsift: %s: Error: is a directory (use --recursive)\n", op.c_str());
            trouble = true;
            all_ok = false;
        }
    }
    return all_ok;
}

bool OperandFiles::next(JobList &jobs, bool &trouble) {
    jobs = JobList();
    // The files the operands give, in order, become the jobs where they stand.
    JobList &files = jobs;
    std::vector<size_t> operand_of;  // of each file of the part, its operand
    State &s = *state;
    std::vector<std::string> &trees = s.trees;
    while (files.size() < part_files && s.operand < inv.operands.size()) {
        const std::string &op = inv.operands[s.operand];
        if (s.walk) {
            const int tree = static_cast<int>(trees.size()) - 1;
            const bool more = s.walk->next(part_files - files.size(), [&](const std::string &dir, const char *name, bool link) {
                files.add(dir, name, tree, link);
                operand_of.push_back(s.operand);
            }, trouble);
            if (!more) {
                if (s.crossings) s.crossings->missed.push_back(s.walk->missed());
                s.walk.reset();
                ++s.operand;
            }
            continue;
        }
        std::error_code ec;
        if (op != "-" && fs::is_directory(op, ec)) {
            // Walked in the rounds that follow.
            trees.push_back(op);
            s.walk = std::make_unique<TreeWalk>(op, inv.extensions, s.threads);
            continue;
        }
        operand_of.push_back(s.operand);  // (for the file named, if it is one)
        ++s.operand;
        if (op == "-") {
            files.add({}, op);
            continue;
        }
        fs::file_status st = fs::status(op, ec);
        if (inv.mode == OutputMode::IN_PLACE && !fs::is_regular_file(st)) {
            // Renaming a result over a device or a FIFO would put a file in its place.
            std::fprintf(stderr, "vnsift: %s: Error: not a regular file: left as it is\n", op.c_str());
            trouble = true;
            operand_of.pop_back();
        } else {
            files.add({}, op, -1, is_symbolic_link(op));
        }
    }

    std::error_code ec;
    if (!s.cwd_known) {
        s.cwd = fs::current_path(ec);
        s.cwd_known = true;
    }
    const fs::path &cwd = s.cwd;
    Rewritten rewritten;  // each file of the part once, by its identity
    SideBySide &threads = s.threads;
    std::vector<LookedUp> looked;
    if (inv.mode == OutputMode::IN_PLACE) looked = look_up_ahead(files, threads);
    std::vector<bool> kept(files.size(), true);
    std::string path;
    for (size_t i = 0; i < files.size(); ++i) {
        files.input_into(i, path);
        if (path == "-") {
            files.set_display(i, "(standard input)");
            files.set_output(i, inv.mode == OutputMode::FILE ? inv.output_file : "");
            files.set_label(i, std::string(1, '-'));  // (not "-": a false -Wrestrict of the compiler)
            continue;
        }
        if (inv.mode == OutputMode::FILE) files.set_output(i, inv.output_file);
        if (inv.mode != OutputMode::IN_PLACE) continue;
        std::string target = path;
        std::error_code link_ec;
        const bool link = files.link(i);
        fs::path real = link ? fs::canonical(path, link_ec) : fs::path{};
        const bool through_link = link && !link_ec;
        if (through_link) {
            if (files.tree(i) >= 0) {
                // Every directory named counts, also those whose walk is still to come.
                bool inside = std::any_of(s.roots.begin(), s.roots.end(), [&real](const TreeRoot &root) {
                    return stays_inside(real.lexically_relative(root.physical));
                });
                if (!inside) {
                    std::fprintf(stderr, "vnsift: %s: Warning: a symbolic link to %s, outside the trees named: left alone\n",
                                 path.c_str(), real.string().c_str());
                    kept[i] = false;
                    continue;
                }
            }
            target = real.string();
        }
        const bool known = !looked.empty() && looked_up_ahead(files, i, path);
        if (!rewritten.insert(target, known ? looked[i] : look_up(target))) {
            kept[i] = false;
            continue;
        }
        if (Crossings *c = s.crossings.get()) {
            const bool passed_over = through_link ? c->link_passed_over(inv, real, operand_of[i], path, s.walk.get())
                                                  : c->own_path_passed_over(path);
            if (passed_over) {
                kept[i] = false;
                continue;
            }
        }
        files.set_output(i, target);
    }
    std::vector<LookedUp>().swap(looked);
    files.keep_only(kept);
    std::vector<bool>().swap(kept);

    if (inv.mode == OutputMode::FILE && !inv.symbols && jobs.size() > 1) {
        std::fprintf(stderr, "vnsift: Error: -o takes a single input, and the trees named hold %zu files\n", jobs.size());
        return false;
    }

    if (inv.mode == OutputMode::OUTPUT_DIR) {
        // Each result at the path of its input relative to the working directory (a file
        // named) or to the directory named (a file -r found). Checked for every file before
        // any is written: a path outside the working directory has no place, and no two
        // results, nor a result and an input, may share a path.
        std::error_code canonical_ec;
        const fs::path out_base = fs::weakly_canonical(fs::absolute(inv.output_dir, canonical_ec), canonical_ec);
        std::vector<fs::path> tree_bases;  // the -r directories, physical paths
        for (const std::string &t : trees) tree_bases.push_back(fs::weakly_canonical(t, canonical_ec));
        // A job's places, worked out from its path each time they are asked for.
        const auto relative_of = [&](size_t i, const std::string &input) {
            const int tree = jobs.tree(i);
            return tree < 0 ? relative_inside(input, cwd) : fs::path(input).lexically_relative(trees[tree]);
        };
        const auto output_place = [&](const fs::path &relative) {
            return (out_base / relative).lexically_normal().string();
        };
        std::string other;  // the path of a job whose places are worked out again
        const auto input_place_of = [&](size_t j) {
            jobs.input_into(j, other);
            const fs::path relative = relative_of(j, other);
            const int tree = jobs.tree(j);
            const fs::path &base = tree < 0 ? cwd : tree_bases[static_cast<size_t>(tree)];
            const fs::path where = relative.empty() ? fs::weakly_canonical(other, canonical_ec) : base / relative;
            return where.lexically_normal().string();
        };
        const auto output_place_of = [&](size_t j) {
            jobs.input_into(j, other);
            return output_place(relative_of(j, other));
        };
        const std::hash<std::string> hash_of;
        // Where each input is, physically: the first one found at each place.
        PlaceIndex inputs;
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs.input_into(i, path);
            if (path == "-") continue;
            const std::string where = input_place_of(i);
            const size_t hash = hash_of(where);
            if (inputs.find(hash, [&](size_t j) { return input_place_of(j) == where; }) == PlaceIndex::NONE)
                inputs.add(hash, i);
        }
        bool placed = true;
        PlaceIndex outputs;  // each result's place: the first job whose it is
        for (size_t i = 0; i < jobs.size(); ++i) {
            jobs.input_into(i, path);
            if (path == "-") continue;
            const std::string display = jobs.display(i);
            const fs::path relative = relative_of(i, path);
            if (relative.empty()) {
                std::fprintf(stderr, "vnsift: %s: Error: outside the working directory: no path for it under %s\n",
                             display.c_str(), inv.output_dir.c_str());
                placed = false;
                continue;
            }
            const std::string output = (fs::path(inv.output_dir) / relative).string();
            jobs.set_output(i, output);
            const std::string place = output_place(relative);
            const size_t hash = hash_of(place);
            const size_t first = outputs.find(hash, [&](size_t j) { return output_place_of(j) == place; });
            if (first != PlaceIndex::NONE) {
                std::fprintf(stderr, "vnsift: Error: %s and %s would both be written to %s\n", jobs.display(first).c_str(),
                             display.c_str(), output.c_str());
                placed = false;
                continue;
            }
            outputs.add(hash, i);
            const size_t input = inputs.find(hash, [&](size_t j) { return input_place_of(j) == place; });
            if (input != PlaceIndex::NONE) {
                std::fprintf(stderr, "vnsift: %s: Error: its result would be written over %s\n", display.c_str(),
                             jobs.input(input).c_str());
                placed = false;
            }
        }
        if (!placed) {
            trouble = true;
            return false;
        }
    }

    if (inv.diff)
        for (size_t i = 0; i < jobs.size(); ++i) {
            const Job job = jobs.at(i);
            jobs.set_label(i, diff_label(inv.mode == OutputMode::IN_PLACE ? job.output() : job.input, cwd));
        }
    return true;
}
