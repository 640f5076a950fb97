// The walk of a directory named with -r: the sources under it, and links to files among
// them, in the byte order of their paths, taken up a part at a time, so that what a walk
// holds is the directories it is inside, never the tree; with more threads the
// directories just ahead are read side by side, and what is found and said is the same.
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

    /// The directories read ahead of the walk side by side, at most, below each directory
    /// it is inside: enough to keep the threads busy on a tree of small directories, few
    /// enough that a directory of many subdirectories is not read whole ahead of its turn.
    static constexpr size_t READ_AHEAD = 64;

private:
    struct Listing;
    struct Level;
    /// Reads the subdirectories of `level` from its next one on that are not read yet, up
    /// to READ_AHEAD of them, side by side where there are threads.
    void read_ahead(Level &level);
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
