// Carries the shared precompiled headers; nothing to compile.
