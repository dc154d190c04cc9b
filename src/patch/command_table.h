#pragma once
// The module of the patch members. No keyword runs a patch: the extraction engine applies a
// patch member once it is written, through the applier hook this module fills in.

struct Module;

// No rows; its create function gives a new session (once the library's record is made)
// apply_patch as the library's patch applier. Start-up lists it after the library.
extern const Module kPatchModule;
