// Where comments open and close. "/*" opens a comment and the first "*/" after it closes
// it, so `/* a /*/` closes at its last two bytes and a "/*" inside is only warned of; "//"
// opens a comment that runs to the end of its line, when line comments are on (they are
// once the options have been applied). Every reader of comments asks here.
#pragma once

inline bool comment_opens_at(const char *p) { return p[0] == '/' && p[1] == '*'; }
inline bool comment_closes_at(const char *p) { return p[0] == '*' && p[1] == '/'; }
inline bool line_comment_opens_at(const char *p, int line_comments) {
    return line_comments == 1 && p[0] == '/' && p[1] == '/';
}
