#!/usr/bin/env bash
# The pre-commit hook of .pre-commit-hooks.yaml on a scratch repository, with the machine's
# pre-commit and the vnsift of BUILD_DIR: a commit whose staged file holds a branch the
# configuration decides fails and names the file; a clean one goes through.
#   check_pre_commit.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build=$2
fail() { echo "pre-commit: $*"; exit 1; }
command -v pre-commit >/dev/null || fail "pre-commit is not installed"
work=$(mktemp -d "${TMPDIR:-/tmp}/vnsift-hook-XXXXXX")
trap 'rm -rf "$work"' EXIT
export PATH="$(cd "$build" && pwd):$PATH" PRE_COMMIT_HOME=$work/cache
export GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t@localhost GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t@localhost

# The hook's repository: the file as it stands in this tree, committed.
hooks=$work/hooks
mkdir -p "$hooks"
cp "$source_dir/.pre-commit-hooks.yaml" "$hooks/"
git -C "$hooks" init -q
git -C "$hooks" add .pre-commit-hooks.yaml
git -C "$hooks" commit -qm hooks
rev=$(git -C "$hooks" rev-parse HEAD)

repo=$work/repo
mkdir -p "$repo"
cd "$repo"
git init -q
printf -- '-UDEBUG\n' >vnsift.cfg
cat >.pre-commit-config.yaml <<YAML
repos:
  - repo: $hooks
    rev: $rev
    hooks:
      - id: vnsift
        args: [--config, vnsift.cfg]
YAML
git add vnsift.cfg .pre-commit-config.yaml
git commit -qm config
pre-commit install >/dev/null || fail "pre-commit install failed"

printf 'int main(void) { return 0; }\n' >clean.c
git add clean.c
git commit -qm clean >"$work/clean.log" 2>&1 || { cat "$work/clean.log"; fail "the commit of a clean file failed"; }

printf '#ifdef DEBUG\nlog();\n#endif\nrun();\n' >dead.h
git add dead.h
if git commit -qm dead >"$work/dead.log" 2>&1; then
  cat "$work/dead.log"; fail "the commit of a file with a decided branch went through"
fi
grep -q 'dead.h' "$work/dead.log" || { cat "$work/dead.log"; fail "the failed hook does not name dead.h"; }
[ "$(git rev-list --count HEAD)" = 2 ] || fail "a commit was made"
echo "pre-commit: a staged file with a decided branch fails the commit, a clean one passes"
