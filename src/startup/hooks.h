#pragma once
// Start-up steps that other subsystems carry out.
void run_machine_survey();       // machine survey and drive map
void start_windowing();          // screen and window system; prepares the critical-error box
bool forced_drive_question(char letter);  // Yes/No box: is the drive removable?
// ON DRIVE: the drive map entry of `letter` becomes present with kind 1 (removable) or 2 (fixed).
void set_forced_drive_entry(char letter, int kind);
void list_library_map();         // map mode listing of the named library
void release_library_buffers();
void release_variable_store();
void restore_screen_at_exit();   // exit clean-up step 4 and 5
void remove_work_directory();    // exit clean-up step 10
void preview_exit_cleanup();     // exit clean-up step 1
