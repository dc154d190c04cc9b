#pragma once
// A progress bar on standard error for the builder's longer runs (progress.cpp). It is drawn only
// when standard error is a terminal and the run has taken longer than a second (the environment
// variable QS_PACK_PROGRESS_DELAY_MS sets another delay), and it is wiped when the run ends, so a
// log or a pipe never sees it.
#include <chrono>
#include <cstdint>
#include <string>

class Progress {
  public:
    // `total`: the amount of work (bytes); `shown` false draws nothing (--quiet).
    Progress(uint64_t total, bool shown);
    ~Progress() { finish(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of the total is finished; `item` is what is being worked on now.
    void update(uint64_t done, const std::string& item);
    void finish();  // wipes the bar

  private:
    uint64_t total_;
    bool terminal_ = false, drawn_ = false;
    std::chrono::steady_clock::time_point start_, last_;
    std::chrono::milliseconds delay_{1000};
};
