# Sourced by the install checks: a temporary prefix, removed when the
# script exits however it ends, and fail MESSAGE, which ends the check.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
