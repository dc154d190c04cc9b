#pragma once
// The registrar of the patch members. No keyword runs a patch: the extraction engine applies a
// patch member once it is written, through the applier hook this registrar fills in.

class Session;

// Registers this folder's parts in a new session (start-up calls it once the library's record is
// made): apply_patch as the library's patch applier.
void register_patch_commands(Session& session);
