// The core's configuration stage and pending flag.
//
// The stage tells how far configuration has been read (0 at start; 2 once
// the configuration files are loaded); the pending flag (1 at start) is
// cleared when loading ends. Process-wide; atomic, so any thread may read.
#pragma once

int config_stage_get();
int config_stage_set(int value);  // the previous stage
int config_pending_get();
void config_pending_clear();
