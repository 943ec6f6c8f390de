// Twenty bursts set by clicks while the monitor draws the whole ring, each
// recorded from the sound server and compared with the generator: the
// reliability run, used by the end-to-end tests on every audio path and by
// the whole-process benchmark for its latency figures.
#pragma once

#include <string>
#include <vector>

#include "harness.h"
#include "stall_watch.h"

namespace e2e {

// Drags the "Time" slider to its top end, 2.0 s: the monitor then draws the
// whole ring, 32 768 points, every frame.
void show_the_whole_ring(App& app);

// Drags the "Time" slider to its bottom end, 0.1 s: the monitor then draws
// the least it can while a burst plays.
void show_the_shortest_window(App& app);

// Where a click sets level `db` on a slider whose grab is at 40 dB.
int y_for_level(const Box& grab, int db);

struct BurstRun {
  int bursts = 0;                       // clicks that started a burst (by the title)
  std::vector<std::string> damaged;      // one line per burst that did not arrive whole
  // Those of them that no stall of the machine excuses (see Excuses); a run
  // excuses one burst at most.
  std::vector<std::string> unexplained;
  int at_stall = 0;                      // damaged bursts that a stall explains, excused or not
  std::vector<Damage> damages;           // each damaged burst's first bad sample at the recorder, and its length
  std::vector<double> latencies_ms;      // mouse button to first sample at the server
  int stalls = 0;                        // the machine's stalls noted during the run
  double longest_stall_ms = 0.0;
  std::string failure;                   // set when the run itself could not go on
  std::string summary() const;  // "20 bursts, 0 damaged, ...; machine stalls ...; input to sound median ..."
};

// Plays the twenty bursts in a running program (the window showing at least
// 15 columns) and closes it normally; `recorder` must have started before
// the program. `stderr_text` of the program is not checked here.
// `path` as for explaining_stall; `tolerance` as for match_burst (a Windows
// build's maths library); `excuses` how many damaged bursts a stall may
// excuse (0 for a figure that excuses nothing); `whole_ring` false plays
// them at the shortest window instead.
BurstRun play_twenty_bursts(App& app, Recorder& recorder, PathTiming path, float tolerance = 0.0f, int excuses = 1,
                            bool whole_ring = true);

// PulseAudio, asked for 200 ms, keeps 120 ms in the stream's queue and
// leaves 80 ms to the sink, which the recorder's 20 ms shortens to 20 ms
// rendered ahead (the server's own figures); the server asks for more
// whenever 20 ms have room, so the queue holds at least 100 ms. With the
// program's thread held off, the dropout reaches the recorder once the
// queue and the 20 ms ahead have played, 120 ms or more after the stall
// began, and the stall must outlast them. With the machine held off, the
// null sink renders what it missed and its 20 ms ahead at once as the
// stall ends, so a stall must outlast only the queue less those 20 ms, at
// least 80 ms. Holds of the server alone bore that out: 200 ms zeroed
// 100 ms, 120 ms zeroed 20 ms (and 18 ms were lost), 115 ms nothing,
// each with a full queue. The server takes the program's 256-frame
// buffers (5.8 ms) one by one.
inline constexpr PathTiming PULSE_PATH{120.0, 5.8, 120.0, 20.0};
// PipeWire's PulseAudio service: the program's 200 ms wait in the
// service's own buffer, and what the path loses is a graph cycle of 1024
// frames (23.2 ms) that the service's thread, not the program's, missed:
// heard a cycle or two later, plus the recorder's 20 ms. A stall long
// enough to empty the program's buffer falls within that too.
inline constexpr PathTiming PIPEWIRE_PULSE_PATH{80.0, 23.2};

}  // namespace e2e
