// Compiles nothing: its target exists to build a precompiled header once.
