// The walk of a directory named with -r: the sources under it, and links to files among
// them, found in the order one thread reading its directories finds them; with more
// threads the directories are read side by side, and what is found and said is the same.
#pragma once

#include <functional>
#include <string>
#include <vector>

class SideBySide;

/// Walks the directory `top`: each source under it (a file with one of `extensions`, or a
/// link to one) is passed to `found` with its directory's path, built from `top` and ended
/// by a separator, its name (the two make its path), and whether it is a symbolic link;
/// the files of one directory are passed one after the other. Links to directories are
/// not followed. What cannot be read is named on
/// standard error, sets `trouble`, and the walk goes on with the rest. Where `threads` has
/// more than one, the directories are read side by side.
void walk_tree(const std::string &top, const std::vector<std::string> &extensions, SideBySide &threads,
               const std::function<void(const std::string &dir, const char *name, bool link)> &found, bool &trouble);
