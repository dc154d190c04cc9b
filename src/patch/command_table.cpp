// The patch members' part of the wiring: no command rows of their own (no keyword applies a
// patch), and apply_patch as the extraction engine's patch applier.
#include "patch/command_table.h"

#include "core/module.h"
#include "library/library.h"
#include "patch/patch.h"

namespace {

// The extraction engine ignores the result: a failure has been shown in the continue box.
void apply_patch_member_file(Session& session, const std::string& path) { apply_patch(session, path); }

void attach_patch_applier(Session& session) { set_patch_applier(session, apply_patch_member_file); }

}  // namespace

const Module kPatchModule = {"patch", {}, {}, {}, nullptr, {}, {}, attach_patch_applier};
