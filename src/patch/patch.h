#pragma once
// Patch members: a patch file describes the new version of an installed file as runs of bytes of
// the old version and inserted bytes. apply_patch turns the installed patch file into the new
// version of the file it names, in the same directory.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/session.h"

// ---- the patch file ----------------------------------------------------------------------------
// Header (46 bytes): a signature of 17 characters and a zero byte; four 32-bit values (the old
// version's length, the new version's length, the old version's CRC-32, the new version's CRC-32);
// the name of the file to patch (12 bytes, padded with blanks). Then records, each copy limit
// (32-bit), insert count (32-bit), the inserted bytes, resume offset (32-bit).
// Under the plain signature the four values are not binding (patches from elsewhere may hold
// anything there); under the checked one they are, and the file to patch must be one of the two
// versions they describe.
constexpr char kPatchSignature[] = "Patcher ver. 1.00";          // plain; with its zero byte: 18 bytes
constexpr char kPatchCheckedSignature[] = "Patcher ver. 2.00";   // checked: what quillset-pack writes
constexpr size_t kPatchSignatureSize = 18;
constexpr size_t kPatchValuesOffset = 18;   // old length, new length, old CRC-32, new CRC-32
constexpr size_t kPatchNameOffset = 34;
constexpr size_t kPatchNameSize = 12;
constexpr size_t kPatchHeaderSize = 46;
constexpr size_t kPatchRecordNumbers = 12;
constexpr size_t kPatchMinimumSize = kPatchHeaderSize + kPatchRecordNumbers;   // 58
constexpr size_t kPatchPieceSize = 4096;   // the patch file is read in pieces of this size

// ---- application -------------------------------------------------------------------------------
// How an application ended (tests, fuzzing).
enum PatchOutcome : int {
    PO_Applied = 0,
    PO_PatchNotAvailable,     // the patch file cannot be opened or is shorter than its header
    PO_BadName,               // the stored name is no plain file name, or names the patch itself
    PO_FileNotFound,          // no file to patch
    PO_BackupFailed,          // the backup name cannot be given or opened
    PO_CreateFailed,          // the new version cannot be created
    PO_HeaderRefused,         // no piece with the signature
    PO_Damaged,               // a record asks for bytes the old version does not have, or is cut short
    PO_ReadFailed,            // reading the old version failed
    PO_PatchReadFailed,       // reading the patch file failed
    PO_WriteFailed,           // writing the new version failed
    PO_DiskFull,              // the new version does not fit the drive's free space
    PO_NotTheOldVersion,      // checked header: the file to patch is neither version it describes
    PO_AlreadyNew,            // the file to patch is the new version already: left alone (a success)
};

// Applies the patch file at DOS path `patch_path` to the file it names in the same directory.
// Before anything is written the file is read once: when it already has the new version's length
// and CRC-32 it is left alone and the application counts as done; under the checked signature any
// file that is not the old version (length and CRC-32) is refused and left alone, and the new
// version, once written, must have the new length and CRC-32 before it takes the file's name.
// While it runs the old version also carries its backup name (the backup mode in force); the new
// version is written under a temporary name and takes the file's name only when complete. On
// success the backup name goes; on any failure the old version stays as it was under its own name,
// nothing half-written is left, and the failure is shown in the continue box. The patch file is
// deleted in every case. Returns 1 on success, 0 on failure; `outcome`, when given, receives how
// the application ended.
int apply_patch(Session& session, const std::string& patch_path, PatchOutcome* outcome = nullptr);
