#pragma once

// The playback rows, render and play_start; prints them as a table of their own, or as JSON lines.
void RunPlayerBench(bool json);
