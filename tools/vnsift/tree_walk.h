// The walk of a directory named with -r: the sources under it, and links to files among
// them, in the byte order of their paths, taken up a part at a time, so that what a walk
// holds is the directories it is inside and some read ahead, never the tree; with more
// threads the directories ahead are read side by side, and what is found and said is the
// same.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

class SideBySide;

/// Each source the walk finds: its directory's path (built from the top and ended by a
/// separator), its name (the two make its path), and whether it is a symbolic link.
using FoundSource = std::function<void(const std::string &dir, const char *name, bool link)>;

class TreeWalk {
public:
    /// A walk of the directory `top` for the files with one of `extensions` (the walk
    /// keeps a reference to them and to `threads`, which outlive it). Links to
    /// directories are not followed. Nothing is read before the first call of next().
    TreeWalk(const std::string &top, const std::vector<std::string> &extensions, SideBySide &threads);
    ~TreeWalk();
    TreeWalk(const TreeWalk &) = delete;
    TreeWalk &operator=(const TreeWalk &) = delete;

    /// Passes the next sources to `found`, in the byte order of their paths (the files of
    /// one directory one after the other, where no subdirectory comes between them),
    /// until `most` have been passed; false once the walk is through. What cannot be read
    /// is named on standard error when the walk comes to it, sets `trouble`, and the walk
    /// goes on with the rest.
    bool next(size_t most, const FoundSource &found, bool &trouble);

    /// The paths, as the walk makes them, of what it could not go into so far: the
    /// directories it could not read at all and the entries it could not look at.
    const std::vector<std::string> &missed() const { return missed_; }

    /// With threads, the walk reads ahead of itself, when it comes to a directory not read
    /// yet, that directory and the ones after it beside it, then the directories below
    /// them, a level at a time side by side, until this many
    /// entries are read: a tree of a few thousand files is read whole that way, as quickly
    /// as the threads read it, and a larger one holds about this many entries read ahead
    /// for each level it is inside, never the whole tree.
    static constexpr size_t READ_AHEAD_ENTRIES = 16384;
    /// The directories read side by side at a time, between which the entries are counted.
    static constexpr size_t READ_AHEAD_DIRECTORIES = 64;

private:
    struct Listing;
    struct Level;
    /// Reads the directories of `level` (the first of them with one thread) and, with
    /// threads, the directories below them ahead of the walk (READ_AHEAD_ENTRIES).
    void read_from(std::vector<Listing *> level);
    void read_listing(Listing &listing) const;

    const std::vector<std::string> &extensions;
    SideBySide &threads;
    std::string top;
    bool started = false;
    /// The directories the walk is inside, the top first.
    std::vector<std::unique_ptr<Level>> levels;
    std::vector<std::string> missed_;
};

/// Whether the walks take up a file named `p` as a source: its extension is one of
/// `extensions`, whatever its case.
bool has_source_extension(const std::filesystem::path &p, const std::vector<std::string> &extensions);
