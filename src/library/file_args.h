#pragma once
// The argument texts of the file and directory commands and of the media commands, taken apart
// without touching any file: each parser reads an already expanded text and answers a plain
// record with the error number the command reports (0 when the text is well formed).
#include <string>
#include <string_view>

// CopyFiles: [from DIR [to DIR]] | [to DIR], "quietly" as the last seven characters.
struct CopyFilesArgs {
    bool quiet = false;
    bool has_from = false, has_to = false;
    std::string from, to;
    int error = 0;
};
CopyFilesArgs parse_copy_files_args(std::string_view text);

// DeleteFiles: [from DIR], "quietly" as the last seven characters.
struct DeleteFilesArgs {
    bool quiet = false;
    bool has_from = false;
    std::string from;
    int error = 0;
};
DeleteFilesArgs parse_delete_files_args(std::string_view text);

// One line of a CopyFiles block: a pattern, optionally "as" and a new name (error 116 otherwise).
struct CopyLine {
    std::string pattern, as_name;
    int error = 0;
};
CopyLine parse_copy_line(std::string_view line);

// CopyTree From DIR To DIR [ExcludeHiddenFiles] [ExcludeSystemFiles] [ShowDirectoriesOnly] [Quietly].
struct CopyTreeArgs {
    std::string from, to;
    bool exclude_hidden = false, exclude_system = false, directories_only = false, quiet = false;
    int error = 0;
};
CopyTreeArgs parse_copy_tree_args(std::string_view text);

// ConcatenateFile SOURCE TO TARGET [BINARY]: upper-cased, blanks collapsed.
struct ConcatenateArgs {
    std::string source, target;
    bool binary = false;
    int error = 0;
};
ConcatenateArgs parse_concatenate_args(std::string_view text);

// BrowseFile: the file, a colour name ("White On Blue"), two "@xy(x,y)" corners, "UseHeader" TEXT, in
// any order.
struct BrowseArgs {
    std::string file;
    std::string attr_name = "NONE";
    int corners = 0;                  // 0 or 2
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool has_header = false;
    std::string header;               // "" for BlankString
    int error = 0;
};
BrowseArgs parse_browse_args(std::string_view text);

// VerifyCorrectMedia: the text after the keyword (upper-cased): a drive letter, then
// VOLUMELABEL = label and FILENAME = file anywhere, the rest the disk name.
struct MediaArgs {
    char drive = 0;
    bool has_label = false, has_file = false;
    std::string label, file, disk_name;
    int error = 0;
};
MediaArgs parse_verify_media_args(std::string_view text);

// InstallSeries: VOLUMELABEL=label, PROMPTFOR text, the library name (the last other word).
struct SeriesArgs {
    std::string label, prompt, name;
    bool has_label = false;
    int error = 0;
};
SeriesArgs parse_install_series_args(std::string_view text);
// The names to look for, in order: the name with its own extension, or NAME.001 then NAME.PVL
// ("*" without a name). Error 116 for a name over 12 characters or another extension.
int series_candidates(const std::string& name, std::string out[2], int& count);
