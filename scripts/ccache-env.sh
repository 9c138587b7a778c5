# Sourced by the build scripts, with $root set to the checkout.
# Paths relative to the checkout, so that another clone of the same sources hits the compiler cache;
# the sloppiness lets sources compiled with a precompiled header hit it too. Depend mode keys every entry
# on the contents of the headers a compile read: the preprocessed key a miss would otherwise fall back to
# has no #define in it, so a precompiled header whose macros changed came back stale from a warm cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
